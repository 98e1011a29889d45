#pragma once
// The platform's half of reading QUILLMATE_SIMULATED_PORTS: its entries for this machine's
// own ports (discovery/linux/, discovery/win32/simulated_ports.cpp). The list as a whole, network
// entries among them, is read with the transport table (link/targets/declared_simulated_ports.cpp).
#include <optional>
#include <string>

namespace quillmate {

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

}  // namespace quillmate
