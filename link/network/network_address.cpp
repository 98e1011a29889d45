#include "link/network/network_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "link/discovery/echoed_value.h"

namespace quillmate {
namespace {

bool isHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isIpv6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

std::optional<std::uint16_t> portNumber(std::string_view digits) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is not a digit, so end must be the end of the
    // text: "3377x" is refused, and so is "+80". A number too large for unsigned sets error.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string NetworkAddress::text() const {
    // Parsing lets a colon into a host only from within brackets, so a colon is enough to tell
    // IPv6.
    const bool ipv6 = host.find(':') != std::string::npos;
    return std::string(kRfc2217Scheme) + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool namesNetworkPort(std::string_view text) {
    // A scheme is read without regard to case: RFC2217:// is the same port.
    if (text.size() < kRfc2217Scheme.size()) return false;
    for (std::size_t i = 0; i < kRfc2217Scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kRfc2217Scheme[i]) return false;
    return true;
}

std::optional<NetworkAddress> parseNetworkAddress(std::string_view text, std::string& problem) {
    const std::string given = echoed(text);
    if (!namesNetworkPort(text)) {
        problem = given + " is not a network port (rfc2217://HOST:PORT)";
        return std::nullopt;
    }
    std::string_view rest = text.substr(kRfc2217Scheme.size());
    NetworkAddress address;
    std::string_view portText;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        // For "[::1]:3377" close is 4, inside is "::1", the colon is at 5 and the port text starts
        // at 6.
        const std::string_view inside = rest.substr(1, close == std::string_view::npos ? 0 : close - 1);
        if (close == std::string_view::npos || inside.empty() || !std::all_of(inside.begin(), inside.end(), isIpv6Character) ||
            rest.substr(close + 1, 1) != ":") {
            problem = given + ": an IPv6 address goes in brackets, then a colon and the port (rfc2217://[::1]:3377)";
            return std::nullopt;
        }
        address.host = inside;
        portText = rest.substr(close + 2);
    } else {
        // Splits at the last colon, so an unbracketed "::1:3377" gives the host "::1", whose
        // colons the character check then refuses.
        const std::size_t colon = rest.rfind(':');
        const std::string_view host = rest.substr(0, colon == std::string_view::npos ? 0 : colon);
        if (colon == std::string_view::npos || host.empty() || !std::all_of(host.begin(), host.end(), isHostNameCharacter)) {
            problem = given + ": give the server's host and port (rfc2217://HOST:PORT)";
            return std::nullopt;
        }
        // A host name has at most 253 characters (RFC 1035); longer is a typing mistake.
        constexpr std::size_t kLongestHostName = 253;
        if (host.size() > kLongestHostName) {
            problem = given + ": a host name has at most 253 characters";
            return std::nullopt;
        }
        address.host = host;
        portText = rest.substr(colon + 1);
    }
    const auto port = portNumber(portText);
    if (!port) {
        problem = given + ": the port is a number from 1 to 65535";
        return std::nullopt;
    }
    address.port = *port;
    return address;
}

bool isLoopback(const NetworkAddress& address) {
    // Only this spelling counts: "0:0:0:0:0:0:0:1" and "localhost" both give false.
    if (address.host == "::1") return true;
    // 127.a.b.c, each part a number up to 255.
    std::string_view host = address.host;
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    while (!host.empty()) {
        // The last part has no dot after it; find then gives npos, and min makes the part end with
        // the text.
        const std::size_t dot = std::min(host.find('.'), host.size());
        unsigned value = 0;
        auto [end, error] = std::from_chars(host.data(), host.data() + dot, value);
        // dot == 0 is an empty part, as in "127..0.1".
        if (dot == 0 || error != std::errc{} || end != host.data() + dot || value > 255) return false;
        ++parts;
        host.remove_prefix(std::min(dot + 1, host.size()));
    }
    // "127.1" has two parts and is refused. In "127.0.0.1." the loop drops the last dot along with
    // the fourth part and still counts four, hence the separate test for it.
    return parts == 4 && !address.host.ends_with('.');
}

}  // namespace quillmate
