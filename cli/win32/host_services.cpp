#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/host_services.h"
#include "frontend/port_forms_help.h"
#include "cli/win32/console_control.h"
#include "cli/win32/end_of_session_guard.h"
#include "link/port/forwarding_serial_port.h"
#include "link/discovery/win32/win32_serial_device_map.h"
#include "sim/paced_sim_port.h"
#include "sim/scenarios.h"

namespace quillmate::cli {
namespace {

constexpr int kExitInterrupted = 130;  // as a shell reports Ctrl-C
// What the log, the trace and the report call the built-in receiver: no COM name and no
// address, so no port a person can pick has it, and a real COM port is never taken for it.
constexpr std::string_view kBuiltInReceiverName = "built-in simulator";

// Windows ends a console program a few seconds after a console close, log-off or shut-down,
// whatever the program does: there the sessions stop at once and release their bridges
// within this time.
constexpr DWORD kEndingGraceMs = 4500;

std::atomic<int> quitExitStatus{0};
std::atomic<int> insistingQuits{0};  // Ctrl-C and Ctrl-Break: a second one forces the stop
std::atomic<bool> ending{false};      // console closed, log-off, shut-down
HANDLE sessionsEnded = nullptr;       // set when the program has wound its sessions down

}  // namespace

BOOL WINAPI onConsoleControl(DWORD event) {
    int expected = 0;
    quitExitStatus.compare_exchange_strong(expected, kExitInterrupted);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        insistingQuits.fetch_add(1);
        return TRUE;
    }
    // The process ends when this returns: hold it until the sessions have released their
    // bridges, as long as Windows allows.
    ending.store(true);
    if (sessionsEnded) WaitForSingleObject(sessionsEnded, kEndingGraceMs);
    return TRUE;
}

namespace {

class SimulatedSystemPort final : public ForwardingPort<SystemPort> {
public:
    SimulatedSystemPort() : ForwardingPort(port_) {}
    // Bound to the receiver it plays, as a network port is to its address: the session's
    // index (none) means nothing to it.
    int open(int, int receiveQueueSize, int transmitQueueSize) override {
        return ForwardingPort::open(0, receiveQueueSize, transmitQueueSize);
    }
    std::string devicePath() const override { return "the built-in simulated receiver"; }
    std::string openProblem() const override { return {}; }

private:
    // Its waits sleep with the system's Sleep: under Wine it costs less than half of the
    // standard library's sleep_for, and the paced receiver sleeps a few hundred times a second.
    sim::PacedSimPort port_{*sim::scenarioConfig("success")};  // bound before it is built, used after
};

// No pseudo-terminals here: the receiver runs in process, paced at the line's real speed.
class InProcessBuiltInReceiver final : public BuiltInReceiver {
public:
    PortTarget target() const override { return PortTarget::builtIn(std::string(kBuiltInReceiverName)); }
    std::unique_ptr<SystemPort> sessionPort() override { return std::make_unique<SimulatedSystemPort>(); }
};

}  // namespace

std::unique_ptr<BuiltInReceiver> startBuiltInReceiver(std::string&) { return std::make_unique<InProcessBuiltInReceiver>(); }

QuitRequest::QuitRequest() {
    quitExitStatus.store(0);
    insistingQuits.store(0);
    ending.store(false);
    if (sessionsEnded) CloseHandle(sessionsEnded);
    sessionsEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

QuitRequest::~QuitRequest() {
    if (sessionsEnded) SetEvent(sessionsEnded);
}

void QuitRequest::sleep(int ms) {
    // A console control event does not interrupt a sleep: look for the quit ten times a second.
    for (int slept = 0; slept < ms && pumpEvents() == QuitLevel::none; slept += 100) Sleep(static_cast<DWORD>(std::min(100, ms - slept)));
}

// A registry notification, armed again after each change it reports.
struct DeviceMapChanges::Notification {
    HKEY key = nullptr;
    HANDLE changed = nullptr;
    bool arm() {
        return RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE) ==
               ERROR_SUCCESS;
    }
    ~Notification() {
        if (key) RegCloseKey(key);
        if (changed) CloseHandle(changed);
    }
};

DeviceMapChanges::DeviceMapChanges() {
    auto notification = std::make_unique<Notification>();
    notification->changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (notification->changed &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialDeviceMapKey, 0, KEY_NOTIFY, &notification->key) == ERROR_SUCCESS &&
        notification->arm())
        notification_ = std::move(notification);
}

DeviceMapChanges::~DeviceMapChanges() = default;

void DeviceMapChanges::sleep(QuitRequest& pump, int ms) {
    if (!notification_) return pump.sleep(ms);
    // A console control event wakes nothing: the quit is looked for ten times a second.
    for (int slept = 0; slept < ms && pump.pumpEvents() == QuitLevel::none; slept += 100) {
        if (WaitForSingleObject(notification_->changed, static_cast<DWORD>(std::min(100, ms - slept))) == WAIT_OBJECT_0) {
            notification_->arm();
            return;
        }
    }
}

QuitLevel QuitRequest::pumpEvents() {
    if (ending.load() || insistingQuits.load() >= 2) return QuitLevel::force;
    return insistingQuits.load() == 1 ? QuitLevel::stop : QuitLevel::none;
}
int QuitRequest::exitStatus() { return quitExitStatus.load(); }

// A device gone from the computer shows in Device Manager only among the hidden ones.
std::string_view vanishingHint() {
    return "see its events: Device Manager, View, Show hidden devices, the receiver's Properties, Events";
}

std::string_view checkHelp() {
    return "a program holding its port;\n"
           "                  exit status 1 when anything does. Said as information too: the COM\n"
           "                  numbers its model had before, a driver whose port Auto passes by\n";
}

std::string_view stoppingHelp() {
    return "130 Ctrl-C or Ctrl-Break, after every bridge was released. A first Ctrl-C while the\n"
           "firmware is being written lets the write finish; a second one stops at once. During\n"
           "the write the computer stays awake, a log-off, shut-down or restart waits for its end\n"
           "and the console cannot be closed; outside it they stop at once.\n";
}

// cmd.exe takes a word in double quotes as it is but for %NAME%, which no port's name holds,
// nor a double quote. Brackets mean nothing to it.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(std::string(kShellPlainCharacters) + "[]") == std::string::npos;
    return plain ? word : "\"" + word + "\"";
}

std::string standInHelp() {
    return wrapped("", "Stand-in firmware images are written only to --simulate, or to " +
                           declarablePorts({"a COM port (not a USB serial port)"}) +
                           " named in QUILLMATE_SIMULATED_PORTS (entries separated by ';').");
}

// The progress and status lines redraw in place with "\r\033[K": a console that cannot take
// VT sequences gets plain lines instead of escape codes printed as text.
bool stderrIsTerminal() {
    if (_isatty(_fileno(stderr)) == 0) return false;
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) && SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void tellServiceManager(std::string_view) {}  // a Windows service is another kind of program

namespace {

// The system's hold, and the program's own answer to a log-off or shut-down, together.
class ConsoleWriteHold final : public WriteHold {
public:
    std::optional<std::string> take() override {
        guard_.writeBegins();
        return system_->take();
    }
    void release() override {
        system_->release();
        guard_.writeEnds();
    }

private:
    std::unique_ptr<WriteHold> system_ = makeSystemWriteHold();
    EndOfSessionGuard guard_;
};

}  // namespace

std::unique_ptr<WriteHold> makeWriteHold() { return std::make_unique<ConsoleWriteHold>(); }

ConsoleSpeaksUtf8::ConsoleSpeaksUtf8() {
    const UINT codePage = GetConsoleOutputCP();  // 0: no console
    if (codePage != 0 && codePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) before_ = codePage;
}

ConsoleSpeaksUtf8::~ConsoleSpeaksUtf8() {
    if (before_ != 0) SetConsoleOutputCP(before_);
}

}  // namespace quillmate::cli
