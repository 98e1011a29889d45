#include "link/network/simulated_network_ports.h"

#include <algorithm>

#include "link/discovery/simulated_ports.h"
#include "link/network/network_address.h"
#include "link/network/tcp_connection.h"

namespace quillmate {
namespace {

// The numeric addresses the entry's host stands for, each with its port ("127.0.0.1 3377"):
// what a connection would reach, however the host is written (localhost, 127.1, 2130706433,
// [::ffff:127.0.0.1]).
std::vector<std::string> reached(const NetworkAddress& address) { return resolvedEndpoints(address.host, address.port); }

// Whether every address the host resolves to is on this machine's loopback network.
bool reachesOnlyLoopback(const NetworkAddress& address) {
    const std::vector<std::string> endpoints = reached(address);
    return !endpoints.empty() && std::all_of(endpoints.begin(), endpoints.end(), [&](const std::string& endpoint) {
        std::string problem;
        const std::string host = endpoint.substr(0, endpoint.rfind(' '));
        const auto numeric = parseNetworkAddress(NetworkAddress{host, address.port}.text(), problem);
        return numeric && isLoopback(*numeric);
    });
}

}  // namespace

bool networkEntryDeclares(std::string_view entry, const std::string& devicePath) {
    std::string problem;
    const auto declared = parseNetworkAddress(entry, problem);
    const auto port = parseNetworkAddress(devicePath, problem);
    if (!declared || !port || declared->port != port->port || !reachesOnlyLoopback(*declared)) return false;
    if (declared->text() == port->text()) return true;
    // One server, however either is written: they reach the same addresses.
    const std::vector<std::string> theirs = reached(*port), ours = reached(*declared);
    return !theirs.empty() && std::all_of(theirs.begin(), theirs.end(), [&](const std::string& endpoint) {
        return std::find(ours.begin(), ours.end(), endpoint) != ours.end();
    });
}

std::string networkEntryProblem(std::string_view entry) {
    std::string problem;
    const auto address = parseNetworkAddress(entry, problem);
    if (!address) return std::string(kSimulatedPortsVariable) + ": " + problem;
    if (reached(*address).empty())
        return std::string(kSimulatedPortsVariable) + " names " + address->text() + ", whose host is not found";
    if (!reachesOnlyLoopback(*address))
        return std::string(kSimulatedPortsVariable) + " names " + address->text() +
               ", which is not on this machine's loopback network (127.0.0.0/8, [::1]): a real receiver may sit behind "
               "it, so only a simulated receiver on this machine may be declared";
    return {};
}

}  // namespace quillmate
