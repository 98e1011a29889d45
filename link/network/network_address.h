#pragma once
// A serial port on another machine, named rfc2217://HOST:PORT: HOST is a name, an IPv4
// address or an IPv6 address in brackets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmate {

inline constexpr std::string_view kRfc2217Scheme = "rfc2217://";

struct NetworkAddress {
    std::string host;  // without brackets
    std::uint16_t port = 0;
    // rfc2217://host:port, an IPv6 host in brackets.
    std::string text() const;
};

// True when text is meant as a network port (it starts with the scheme).
bool namesNetworkPort(std::string_view text);
// The address text names; nothing when it is not one, problem then says why.
std::optional<NetworkAddress> parseNetworkAddress(std::string_view text, std::string& problem);
// An address of this machine's loopback network (127.0.0.0/8 or ::1), written as such.
bool isLoopback(const NetworkAddress& address);

}  // namespace quillmate
