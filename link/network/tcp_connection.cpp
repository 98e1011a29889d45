/*
 * Resolves a host name and opens a TCP connection to it within one time limit, and words the
 * failures for the user. Resolving runs on a detached thread while the caller waits on a condition
 * variable, so a slow name server cannot hold the caller past its deadline. connectTcp then tries
 * the addresses found one after another against that same deadline. resolvedEndpoints uses the
 * lookup alone, to give addresses in a form that can be compared.
 */
#include "link/network/tcp_connection.h"

#include "link/network/host_addresses.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace quillmate {

std::string connectProblem(ConnectFailure failure, const std::string& host, std::uint16_t port, std::uint32_t timeoutMs) {
    const std::string where = host + " port " + std::to_string(port);
    switch (failure) {
    case ConnectFailure::hostNotFound: return "cannot find the host " + host + " (check the name, or give its address)";
    case ConnectFailure::nameNotResolved:
        return "no answer for the host " + host + " within " + std::to_string(timeoutMs / 1000) +
               " s (check the name and the network's name servers, or give its address)";
    case ConnectFailure::refused: return where + " refused the connection (is the server running on that port?)";
    case ConnectFailure::noAnswer:
        return "no answer from " + where + " within " + std::to_string(timeoutMs / 1000) +
               " s (is the server running, and reachable from here?)";
    case ConnectFailure::stopped: return "stopped by the user while the server was being reached";
    // Leaves the switch for the general wording below.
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
    ConnectFailure failure = ConnectFailure::other;
    // The reason for a failure is discarded: callers see an empty list whether the host is unknown
    // or the lookup ran out of time.
    const std::unique_ptr<HostAddresses> addresses =
        resolveWithin([host, port](std::string& why) { return resolveHost(host, port, why); },
                      std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndpointsLimitMs), {}, failure, unused);
    // addresses is null after a failed lookup, so it is tested before count(). An address with no
    // numeric form is left out.
    for (std::size_t i = 0; addresses && i < addresses->count(); ++i)
        if (std::string numericHost, service; addresses->numeric(i, numericHost, service))
            endpoints.push_back(endpointText(std::move(numericHost), service));
    return endpoints;
}

std::unique_ptr<HostAddresses> resolveWithin(HostResolution resolve, std::chrono::steady_clock::time_point deadline,
                                             const std::function<bool()>& quitAsked, ConnectFailure& failure,
                                             std::string& problem) {
    // Shared with the thread, which may outlive this call.
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::unique_ptr<HostAddresses> addresses;
        std::string problem;
    };
    // Caller and thread each hold a share, so a lookup that ends after the caller has given up
    // still has somewhere to write, and the last holder frees it.
    const auto pending = std::make_shared<Pending>();
    try {
        // The thread takes its own copy of the resolver and nothing by reference, because the
        // caller's locals may be gone before it ends.
        std::thread([pending, resolve = std::move(resolve)] {
            std::string why;
            // Runs without the lock, otherwise the waiting caller could not wake to check its
            // deadline or a quit.
            std::unique_ptr<HostAddresses> addresses = resolve(why);
            const std::lock_guard lock(pending->mutex);
            pending->addresses = std::move(addresses);
            pending->problem = std::move(why);
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        problem = "cannot start resolving the host name (the system refused a thread)";
        failure = ConnectFailure::other;
        return nullptr;
    }
    // Declared after pending, so on return the mutex is released before this side's share of
    // Pending is dropped.
    std::unique_lock lock(pending->mutex);
    for (;;) {
        // Tested before the quit and the deadline, so a result that is ready wins over both. The
        // address list may still be null here, with the resolver's reason in problem.
        if (pending->finished) {
            problem = std::move(pending->problem);
            failure = ConnectFailure::other;
            return std::move(pending->addresses);
        }
        if (quitAsked && quitAsked()) {
            // On a quit or a timeout only failure is set; problem is left for the caller to word.
            failure = ConnectFailure::stopped;
            return nullptr;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            failure = ConnectFailure::nameNotResolved;
            return nullptr;
        }
        // With a quit to watch for, the wait is cut into slices of kQuitCheckMs; without one it
        // lasts until the deadline. An early or spurious wake only runs the checks again.
        const auto wake = quitAsked ? std::min(deadline, now + std::chrono::milliseconds(kQuitCheckMs)) : deadline;
        pending->done.wait_until(lock, wake);
    }
}

std::unique_ptr<TcpConnection> connectTcp(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs,
                                          std::string& problem, const std::function<bool()>& quitAsked) {
    // Finding the host counts against the same time as reaching it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ConnectFailure failure = ConnectFailure::other;
    const std::unique_ptr<HostAddresses> addresses = resolveWithin(
        [host, port](std::string& why) { return resolveHost(host, port, why); }, deadline, quitAsked, failure, problem);
    if (!addresses) {
        // ConnectFailure::other means problem already holds the resolver's or the thread's reason,
        // which a general message would overwrite.
        if (failure != ConnectFailure::other) problem = connectProblem(failure, host, port, timeoutMs);
        return nullptr;
    }
    if (addresses->count() == 0) {
        problem = connectProblem(ConnectFailure::hostNotFound, host, port, timeoutMs);
        return nullptr;
    }
    // A name found only as the time ran out is the name servers' delay, not the server's.
    if (std::chrono::steady_clock::now() >= deadline) {
        problem = connectProblem(ConnectFailure::nameNotResolved, host, port, timeoutMs);
        return nullptr;
    }
    // Starting value for the loop. The message after it is chosen by what failure holds once the
    // last address has been tried.
    failure = ConnectFailure::refused;
    // The first address that connects is returned and the rest are not tried. The attempts share
    // one deadline, so time spent on one is gone for the next, and a quit ends the loop.
    for (std::size_t i = 0; i < addresses->count() && failure != ConnectFailure::stopped; ++i)
        if (auto connection = addresses->connect(i, deadline, quitAsked, failure)) return connection;
    problem = connectProblem(failure, host, port, timeoutMs);
    return nullptr;
}

}  // namespace quillmate
