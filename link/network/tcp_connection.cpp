/*
 * Words connection failures for the user and writes numeric endpoints in one form, so that equal
 * addresses compare equal as text.
 */
#include "link/network/tcp_connection.h"

namespace quillmate {

std::string connectProblem(ConnectFailure failure, const std::string& host, std::uint16_t port, std::uint32_t timeoutMs) {
    const std::string where = host + " port " + std::to_string(port);
    switch (failure) {
    case ConnectFailure::hostNotFound: return "cannot find the host " + host + " (check the name, or give its address)";
    case ConnectFailure::refused: return where + " refused the connection (is the server running on that port?)";
    case ConnectFailure::noAnswer:
        // Whole seconds, rounded down: 5000 gives 5.
        return "no answer from " + where + " within " + std::to_string(timeoutMs / 1000) +
               " s (is the server running, and reachable from here?)";
    case ConnectFailure::stopped: return "stopped by the user while the server was being reached";
    case ConnectFailure::other: break;
    }
    return "cannot connect to " + where;
}

std::string endpointText(std::string numericHost, const std::string& service) {
    constexpr std::string_view kMappedIpv4 = "::ffff:";
    if (numericHost.starts_with(kMappedIpv4) && numericHost.find('.') != std::string::npos)
        numericHost.erase(0, kMappedIpv4.size());
    return numericHost + " " + service;
}

}  // namespace quillmate
