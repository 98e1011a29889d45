#pragma once
// The platform's half of a TCP connection (link/network/linux/, win32/tcp_connection.cpp): the
// addresses a host resolves to, and one connect to one of them. What is the same everywhere,
// trying each address in turn and saying why none took the connection, is
// link/network/tcp_connection.cpp.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/network/tcp_connection.h"

namespace quillmate {

class HostAddresses {
public:
    virtual ~HostAddresses() = default;
    virtual std::size_t count() const = 0;
    // Address i as numbers: its host and its service (port); false when it has none.
    virtual bool numeric(std::size_t i, std::string& host, std::string& service) const = 0;
    // Connects to address i before deadline, or until quitAsked, when given, says the user
    // asked to quit. Null when it cannot; failure then says why (it stays as it was when no
    // socket could be made for that address).
    virtual std::unique_ptr<TcpConnection> connect(std::size_t i, std::chrono::steady_clock::time_point deadline,
                                                   const std::function<bool()>& quitAsked, ConnectFailure& failure) = 0;
};

// The addresses host resolves to with port (none when it does not resolve). Null when the
// system's network cannot be used at all; problem then says so. It may take as long as the
// system's name servers take.
std::unique_ptr<HostAddresses> resolveHost(const std::string& host, std::uint16_t port, std::string& problem);

// What resolve gives, asked on a thread of its own and waited for until deadline, or until
// quitAsked, when given, says the user asked to quit: a resolution takes no deadline and
// hears no quit, so one that is still going then is left to end by itself. failure says why
// nothing came (nameNotResolved, stopped) or, when resolve gave nothing, what problem says.
using HostResolution = std::function<std::unique_ptr<HostAddresses>(std::string& problem)>;
std::unique_ptr<HostAddresses> resolveWithin(HostResolution resolve, std::chrono::steady_clock::time_point deadline,
                                             const std::function<bool()>& quitAsked, ConnectFailure& failure,
                                             std::string& problem);

}  // namespace quillmate
