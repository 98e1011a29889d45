#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "cli/platform.h"
#include "link/win32_serial_device_map.h"
#include "link/win32_serial_port.h"
#include "sim/paced_sim_port.h"
#include "sim/scenarios.h"

namespace quillmate::cli {
namespace {

constexpr int kExitInterrupted = 130;  // as a shell reports Ctrl-C
constexpr int kSimulatedCom = 5;       // where the built-in receiver is "found"

std::atomic<int> quitExitStatus{0};

BOOL WINAPI onConsoleControl(DWORD event) {
    int expected = 0;
    quitExitStatus.compare_exchange_strong(expected, kExitInterrupted);
    // A closing console ends the process when this returns: give the sessions time to
    // release their bridges first.
    if (event == CTRL_CLOSE_EVENT) Sleep(4000);
    return TRUE;
}

class Win32SessionPort final : public SessionPort {
public:
    SerialPort& port() override { return port_; }
    std::string devicePath() const override { return port_.portName(); }
    std::string openProblem() const override { return port_.openProblem(); }

private:
    Win32SerialPort port_;
};

class SimulatedSessionPort final : public SessionPort {
public:
    SerialPort& port() override { return port_; }
    std::string devicePath() const override { return "the built-in simulated receiver"; }
    std::string openProblem() const override { return {}; }

private:
    sim::PacedSimPort port_{*sim::scenarioConfig("success")};
};

// No pseudo-terminals here: the receiver runs in process, paced at the line's real speed.
class InProcessBuiltInReceiver final : public BuiltInReceiver {
public:
    int comNumber() const override { return kSimulatedCom; }
    std::unique_ptr<SessionPort> sessionPort() override { return std::make_unique<SimulatedSessionPort>(); }
};

}  // namespace

std::unique_ptr<SessionPort> realSessionPort() { return std::make_unique<Win32SessionPort>(); }

std::unique_ptr<BuiltInReceiver> startBuiltInReceiver(std::string&) { return std::make_unique<InProcessBuiltInReceiver>(); }

std::unique_ptr<SerialDeviceMap> platformDeviceMap() { return std::make_unique<Win32SerialDeviceMap>(); }

QuitRequest::QuitRequest() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

bool QuitRequest::pumpEvents() { return quitExitStatus.load() != 0; }
int QuitRequest::exitStatus() { return quitExitStatus.load(); }

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace quillmate::cli
