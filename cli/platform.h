#pragma once
// What the command line needs of its platform, each in one file per platform
// (platform_posix.cpp, platform_win32.cpp): the serial port a session runs on, the device
// map, the built-in simulated receiver and the quit request.
#include <memory>
#include <string>
#include <string_view>

#include "link/front_end.h"
#include "link/serial_device_map.h"
#include "link/serial_port.h"

namespace quillmate::cli {

// The port one session runs on, with what a person needs to know when it would not open.
class SessionPort {
public:
    virtual ~SessionPort() = default;
    virtual SerialPort& port() = 0;
    virtual std::string devicePath() const = 0;   // the device of the last open
    virtual std::string openProblem() const = 0;  // why the last open failed, empty if it did not
};

// The platform's real serial port.
std::unique_ptr<SessionPort> realSessionPort();

// The built-in simulated receiver of --simulate, and the port that reaches it.
class BuiltInReceiver {
public:
    virtual ~BuiltInReceiver() = default;
    virtual int comNumber() const = 0;  // what the session's selector picks
    virtual std::unique_ptr<SessionPort> sessionPort() = 0;
};
// Null when it could not be started; problem says why.
std::unique_ptr<BuiltInReceiver> startBuiltInReceiver(std::string& problem);

std::unique_ptr<SerialDeviceMap> platformDeviceMap();

// Ctrl-C (and on POSIX SIGTERM and SIGHUP) asks every session to quit; each winds down and
// releases its bridge before the program ends. The first quit lets a firmware write finish,
// a second one stops it at once; a hang-up never counts as a second one. A reader of stdout
// that went away never cuts a session short.
class QuitRequest final : public EventPump {
public:
    QuitRequest();   // installs the handlers
    ~QuitRequest() override;  // the sessions have ended: a closing console may end the program
    QuitLevel pumpEvents() override;
    // The exit status a quit asks for (128 + the signal's number), 0 when none came.
    static int exitStatus();
};

bool stderrIsTerminal();

// The lines of --help that differ by platform: how a run can be stopped and what exit status
// that gives, and where a build with stand-in images may write.
std::string_view stoppingHelp();
std::string_view standInHelp();

}  // namespace quillmate::cli
