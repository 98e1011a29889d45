#pragma once
// A TCP connection that never blocks: what a network serial port runs on. Each platform
// makes it from its own sockets (link/network/<platform>/tcp_connection.cpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillmate {

class TcpConnection {
public:
    virtual ~TcpConnection() = default;
    // Hands over what the system takes of bytes now: how many (0 when it takes none now),
    // -1 once the connection is gone.
    virtual long send(std::span<const std::uint8_t> bytes) = 0;
    // Takes what has arrived: how many (0 when nothing has), -1 once the server closed the
    // connection or it broke.
    virtual long receive(std::span<std::uint8_t> buffer) = 0;
    // Sleeps until (wantReceive) bytes arrive, or (wantSend) the connection can take more, or
    // the connection ends, or ms pass; a signal may end it early.
    virtual void wait(std::uint32_t ms, bool wantReceive, bool wantSend) = 0;
    // Sends the end of the stream after what was handed over; receiving goes on.
    virtual void shutdownSending() = 0;
};

// A wait that reaches a server looks at the user's quit this often: a signal wakes only one
// thread's sleep, and Windows' console events none.
inline constexpr std::uint32_t kQuitCheckMs = 100;

// Why a connection could not be made, in a person's words (link/network/tcp_connection.cpp).
enum class ConnectFailure { hostNotFound, nameNotResolved, refused, noAnswer, stopped, other };
std::string connectProblem(ConnectFailure failure, const std::string& host, std::uint16_t port, std::uint32_t timeoutMs);

// Resolves host (a name, an IPv4 address, or an IPv6 address without brackets) and connects
// to port within timeoutMs, or until quitAsked, when given, says the user asked to quit. Null
// when it cannot; problem then says why, in a person's words.
std::unique_ptr<TcpConnection> connectTcp(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs,
                                          std::string& problem, const std::function<bool()>& quitAsked = {});

// The numeric addresses host resolves to, each with port ("127.0.0.1 3377"): two names of
// one server share one. Empty when host does not resolve within kEndpointsLimitMs: a name
// server that does not answer holds neither the reading of the options nor an open longer.
inline constexpr std::uint32_t kEndpointsLimitMs = 5000;
std::vector<std::string> resolvedEndpoints(const std::string& host, std::uint16_t port);
// One endpoint of that list from a numeric host and service: an IPv4 address written as
// IPv6 (::ffff:127.0.0.1) is the IPv4 address it maps.
std::string endpointText(std::string numericHost, const std::string& service);

}  // namespace quillmate
