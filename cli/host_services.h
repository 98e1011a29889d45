#pragma once
// What the command line needs of the system it runs on beyond its serial ports, in one file
// per platform (linux/host_services.cpp, win32/host_services.cpp): the built-in simulated
// receiver, the quit request, whether stderr is a terminal and the help that differs.
#include <memory>
#include <string>
#include <string_view>

#include "link/targets/port_target.h"
#include "runtime/front_end.h"
#include "link/port/system_port.h"
#include "os/write_hold.h"

namespace quillmate::cli {

// The built-in simulated receiver of --simulate, and the port that reaches it.
class BuiltInReceiver {
public:
    virtual ~BuiltInReceiver() = default;
    virtual PortTarget target() const = 0;  // what the session's selector picks
    virtual std::unique_ptr<SystemPort> sessionPort() = 0;
};
// Null when it could not be started; problem says why.
std::unique_ptr<BuiltInReceiver> startBuiltInReceiver(std::string& problem);

// Ctrl-C (and on POSIX SIGTERM and SIGHUP) asks every session to quit; each winds down and
// releases its bridge before the program ends. The first quit lets a firmware write finish,
// a second one stops it at once; a hang-up never counts as a second one. A reader of stdout
// that went away never cuts a session short.
class QuitRequest final : public EventPump {
public:
    QuitRequest();   // installs the handlers
    ~QuitRequest() override;  // the sessions have ended: a closing console may end the program
    QuitLevel pumpEvents() override;
    // Sleeps ms, or less when a quit arrives meanwhile.
    void sleep(int ms);
    // The exit status a quit asks for (128 + the signal's number), 0 when none came.
    static int exitStatus();
};

// The watch's sleep between looks at the system's serial devices. Where the system says when
// its serial-device map changes (Windows' registry does), a change ends the sleep at once, so
// a receiver's arrival is seen when it happens; elsewhere the map is looked at on the timer.
class DeviceMapChanges {
public:
    DeviceMapChanges();
    ~DeviceMapChanges();
    DeviceMapChanges(const DeviceMapChanges&) = delete;
    DeviceMapChanges& operator=(const DeviceMapChanges&) = delete;
    // Sleeps ms, or less when a quit arrives or the map changes meanwhile.
    void sleep(QuitRequest& pump, int ms);

private:
    struct Notification;
    std::unique_ptr<Notification> notification_;  // null where the system has none
};

bool stderrIsTerminal();

// Where a service manager started the program (systemd, Type=notify), tells it the watch's
// status line, and at the first line that the watch is ready. Nothing elsewhere.
void tellServiceManager(std::string_view status);

// What holds off sleep and the end of the computer's session while a firmware is written: the
// system's hold, and on Windows the program's own answer to a log-off or shut-down.
std::unique_ptr<WriteHold> makeWriteHold();

// While it lives, the text the program writes to a console shows as the UTF-8 it is: a
// Windows console reads it in its own code page otherwise, and a path's or an address's
// letters outside it come out garbled. The console's code page is put back after, since it
// outlives the program. Nothing to do where terminals take UTF-8 as they are.
class ConsoleSpeaksUtf8 {
public:
    ConsoleSpeaksUtf8();
    ~ConsoleSpeaksUtf8();
    ConsoleSpeaksUtf8(const ConsoleSpeaksUtf8&) = delete;
    ConsoleSpeaksUtf8& operator=(const ConsoleSpeaksUtf8&) = delete;

private:
    unsigned before_ = 0;  // the console's code page, 0 when there is none to put back
};

// The lines of --help that differ by platform: what --check looks at, how a run can be
// stopped and what exit status that gives, and where a build with stand-in images may write.
std::string_view checkHelp();
std::string_view stoppingHelp();
std::string standInHelp();

// word as the platform's shell reads it back unaltered, for a command a closing sentence asks
// the user to run: as it is when it holds nothing a shell would read otherwise.
std::string shellWord(const std::string& word);
// What no shell (sh, bash, zsh, cmd.exe) reads otherwise, in a word of its own.
inline constexpr std::string_view kShellPlainCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-:+@,=";

// Where the system records why a USB device went away, for a receiver that keeps vanishing
// with no known cause.
std::string_view vanishingHint();

}  // namespace quillmate::cli
