#include "link/network/rfc2217_transport.h"

#include <algorithm>

#include "link/network/network_address.h"
#include "link/network/network_serial_port.h"
#include "link/network/simulated_network_ports.h"
#include "link/network/tcp_connection.h"

namespace quillmate {
namespace {

std::optional<std::string> readAddress(std::string_view text, std::string& problem) {
    if (auto address = parseNetworkAddress(text, problem)) return address->text();
    return std::nullopt;
}

// The address was read by readAddress, so it parses.
NetworkAddress parsed(const std::string& address) {
    // The parser's reason is dropped here: a text that does not parse yields a default
    // NetworkAddress, not an error.
    std::string problem;
    return parseNetworkAddress(address, problem).value_or(NetworkAddress{});
}

std::unique_ptr<SystemPort> makePort(const std::string& address, std::function<bool()> quitAsked) {
    return makeNetworkPort(parsed(address), std::move(quitAsked));
}

// One server port, one receiver, however its host is written.
std::string sameServer(const std::string& first, const std::string& second) {
    const NetworkAddress a = parsed(first), b = parsed(second);
    // Checked before the hosts are resolved, because each lookup below can block until its time
    // limit.
    if (a.port != b.port) return {};
    const std::vector<std::string> reached = resolvedEndpoints(a.host, a.port);
    for (const std::string& endpoint : resolvedEndpoints(b.host, b.port))
        if (std::find(reached.begin(), reached.end(), endpoint) != reached.end())
            return b.host + " port " + std::to_string(b.port);
    return {};
}

// Through the port's digits.
std::size_t addressLength(std::string_view text) {
    std::size_t at = kRfc2217Scheme.size();
    // A bracketed host is skipped whole, so the colons inside [::1] are not taken for the one
    // before the port. Without a closing bracket the rest of the text counts as address.
    if (at < text.size() && text[at] == '[') {
        const std::size_t close = text.find(']', at);
        at = close == std::string_view::npos ? text.size() : close + 1;
    } else {
        // With no colon, find returns npos and min brings it back to the text's length.
        at = std::min(text.find(':', at), text.size());
    }
    if (at < text.size() && text[at] == ':') ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at;
}

constexpr Transport::Simulated kOnLoopback{"a loopback rfc2217:// address (127.0.0.0/8, [::1])", networkEntryProblem,
                                           networkEntryDeclares};

}  // namespace

// The header's extern declaration gives this const object external linkage; without it the row
// would be local to this source.
const Transport kRfc2217Transport{kRfc2217Scheme,
                                  "rfc2217://HOST:PORT",
                                  "for a port another machine serves with RFC 2217 (ser2net)",
                                  readAddress,
                                  makePort,
                                  sameServer,
                                  addressLength,
                                  &kOnLoopback};

}  // namespace quillmate
