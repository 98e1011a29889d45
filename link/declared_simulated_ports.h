#pragma once
// QUILLMATE_SIMULATED_PORTS read the same way on every platform (declared_simulated_ports.cpp):
// its network entries as link/network/simulated_network_ports.h reads them, its entries for
// this machine's own ports as the platform's half says (linux/, win32/simulated_ports.cpp).
#include <optional>
#include <string>
#include <vector>

namespace quillmate {

// The platform's half, for an entry or a device of this machine's own ports.
// What separates the list's entries: ':' on Linux, ';' on Windows.
char simulatedPortsSeparator();
// What an entry and a device that stand for the same port both come to: on Linux the device
// with symlinks resolved, on Windows the port's name whatever its case or "\\.\" prefix.
std::string declaredPortName(const std::string& entryOrDevice);
// Why the entry may not be declared (its port could be a real receiver), naming it; empty
// when it may.
std::string localEntryProblem(const std::string& entry);
// Whether the device could be a simulated receiver now. Asked at every open, since a name
// declared at the start may lead to a receiver plugged in since.
bool mayBeSimulatedReceiverNow(const std::string& devicePath);
// The COM number of a declared entry whose port could be a simulated receiver now; nothing
// for any other entry.
std::optional<int> declaredComPresent(const std::string& entry);

// The COM numbers of the declared ports present now added to coms, each once.
void addDeclaredComsPresent(std::vector<int>& coms);

}  // namespace quillmate
