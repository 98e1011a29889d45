#include "link/network/tcp_connection.h"

#include "link/network/host_addresses.h"

namespace quillmate {

std::string connectProblem(ConnectFailure failure, const std::string& host, std::uint16_t port, std::uint32_t timeoutMs) {
    const std::string where = host + " port " + std::to_string(port);
    switch (failure) {
    case ConnectFailure::hostNotFound: return "cannot find the host " + host + " (check the name, or give its address)";
    case ConnectFailure::refused: return where + " refused the connection (is the server running on that port?)";
    case ConnectFailure::noAnswer:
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

std::vector<std::string> resolvedEndpoints(const std::string& host, std::uint16_t port) {
    std::vector<std::string> endpoints;
    std::string unused;
    const std::unique_ptr<HostAddresses> addresses = resolveHost(host, port, unused);
    for (std::size_t i = 0; addresses && i < addresses->count(); ++i)
        if (std::string numericHost, service; addresses->numeric(i, numericHost, service))
            endpoints.push_back(endpointText(std::move(numericHost), service));
    return endpoints;
}

std::unique_ptr<TcpConnection> connectTcp(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs,
                                          std::string& problem, const std::function<bool()>& quitAsked) {
    const std::unique_ptr<HostAddresses> addresses = resolveHost(host, port, problem);
    if (!addresses) return nullptr;
    if (addresses->count() == 0) {
        problem = connectProblem(ConnectFailure::hostNotFound, host, port, timeoutMs);
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ConnectFailure failure = ConnectFailure::refused;
    for (std::size_t i = 0; i < addresses->count() && failure != ConnectFailure::stopped; ++i)
        if (auto connection = addresses->connect(i, deadline, quitAsked, failure)) return connection;
    problem = connectProblem(failure, host, port, timeoutMs);
    return nullptr;
}

}  // namespace quillmate
