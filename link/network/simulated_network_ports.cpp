/*
 * Decides whether an entry of the simulated-ports list names a network port, whether it covers a
 * given port, and why it may not be declared. Parsing and the loopback test come from the network
 * address code.
 */
#include "link/network/network_address.h"
#include "link/network/simulated_network_ports.h"
#include "link/discovery/simulated_ports.h"

namespace quillmate {

bool isNetworkEntry(std::string_view entry) { return namesNetworkPort(entry); }

// Both sides are parsed and their text() forms compared, not the raw strings; if either fails to
// parse, the answer is false.
bool networkEntryDeclares(std::string_view entry, const std::string& devicePath) {
    std::string problem;
    const auto declared = parseNetworkAddress(entry, problem);
    const auto port = parseNetworkAddress(devicePath, problem);
    return declared && port && isLoopback(*declared) && declared->text() == port->text();
}

std::string networkEntryProblem(std::string_view entry) {
    std::string problem;
    const auto address = parseNetworkAddress(entry, problem);
    if (!address) return std::string(kSimulatedPortsVariable) + ": " + problem;
    if (!isLoopback(*address))
        return std::string(kSimulatedPortsVariable) + " names " + address->text() +
               ", which is not on this machine's loopback network (127.0.0.0/8, [::1]): a real receiver may sit behind "
               "it, so only a simulated receiver on this machine may be declared";
    return {};
}

}  // namespace quillmate
