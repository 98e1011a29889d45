#pragma once
// A build with stand-in firmware images writes firmware only to a simulated receiver. A
// serial device counts as one when it is recognised positively: a pseudo-terminal whose
// other side is held by quillmate-sim and nothing else, or a device named in the
// environment variable QUILLMATE_SIMULATED_PORTS (for other simulators and test rigs;
// device paths separated by ':' on Linux, port names such as COM7 separated by ';' on
// Windows, which has no pseudo-terminals). Everything else, a real receiver relayed through
// a pseudo-terminal included, is real.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillmate {

inline constexpr const char* kSimulatedPortsVariable = "QUILLMATE_SIMULATED_PORTS";
inline constexpr std::string_view kSimulatorProgramName = "quillmate-sim";

// True when devicePath is one of the separated names in list: on Linux with symlinks
// resolved on both sides, on Windows by port name whatever its case or "\\.\" prefix.
bool namedInSimulatedPorts(const std::string& devicePath, std::string_view list);

// True when devicePath is a pseudo-terminal whose master side is held by at least one
// process and every holder runs quillmate-sim. procRoot is /proc, a fake tree in tests.
bool playedBySimulator(const std::string& devicePath, const std::filesystem::path& procRoot = "/proc");

// Both of the above, from this process's environment and /proc.
bool leadsToSimulatedReceiver(const std::string& devicePath);

// QUILLMATE_SIMULATED_PORTS may name only what cannot be a real receiver: pseudo-terminals
// on Linux, COM ports that are not USB serial devices on Windows. Empty when every entry is
// such; otherwise why the first other entry is refused, naming it.
std::string simulatedPortsProblem();

}  // namespace quillmate

namespace quillmate {

// A network port may be declared simulated only on the loopback network: a real receiver can
// sit behind any other address. These read such an entry of the list the same way on every
// platform (link/simulated_network_ports.cpp).
// Whether the entry is a network address at all.
bool isNetworkEntry(std::string_view entry);
// Whether the entry declares the network port devicePath ("rfc2217://127.0.0.1:3377").
bool networkEntryDeclares(std::string_view entry, const std::string& devicePath);
// Why the entry may not be declared; empty when it may.
std::string networkEntryProblem(std::string_view entry);

}  // namespace quillmate

namespace quillmate {

// The COM numbers of the simulated receivers present: pseudo-terminals played by
// quillmate-sim alone and present ports declared in QUILLMATE_SIMULATED_PORTS (what a watch
// takes for receivers besides the USB ones). Looking costs a pass over every process's open
// files, so it is done again only when the system's pseudo-terminals changed.
class SimulatedReceiverScan {
public:
    // procRoot is /proc, a fake tree in tests.
    explicit SimulatedReceiverScan(std::filesystem::path procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
    std::vector<int> present();

private:
    std::filesystem::path procRoot_;
    std::string lastTerminals_;
    std::vector<int> lastPresent_;
    bool looked_ = false;
};

}  // namespace quillmate
