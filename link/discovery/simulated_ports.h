#pragma once
// A build with stand-in firmware images writes firmware only to a simulated receiver. A
// serial device counts as one when it is recognised positively: a pseudo-terminal whose
// other side is held by quillmate-sim and nothing else, or a device named in the
// environment variable QUILLMATE_SIMULATED_PORTS (for other simulators and test rigs;
// device paths separated by ':' on Linux, port names such as COM7 separated by ';' on
// Windows, which has no pseudo-terminals). Everything else, a real receiver relayed through
// a pseudo-terminal included, is real. The list is read with the transport table, since its
// entries may be addresses (link/targets/declared_simulated_ports.cpp); playedBySimulator is
// the platform's (discovery/<platform>/simulated_ports.cpp).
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
// The COM numbers of the declared ports present now added to coms, each once.
void addDeclaredComsPresent(std::vector<int>& coms);

}  // namespace quillmate
