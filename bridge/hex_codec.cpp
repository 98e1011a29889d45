/*
 * Turns hexadecimal text into bytes to send, and hexadecimal replies back into bytes. Both
 * directions check a pair with isHexDigit and then join it as high * 16 + low, so 4F becomes 4 *
 * 16 + 15 = 79. A command is decoded whole before anything is sent, while a reply goes into
 * rxBuffer pair by pair.
 */
#include "bridge/hex_codec.h"

#include <algorithm>
#include <array>

#include "runtime/link_operations.h"

namespace quillmate {
namespace {

// Needs a character that isHexDigit accepts: anything else falls through to the capital-letter
// case.
int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Every code up to 0x20 counts as a blank, tabs and line ends included.
std::string_view dropBlanks(std::string_view text) {
    while (!text.empty() && static_cast<std::uint8_t>(text.front()) <= 0x20) text.remove_prefix(1);
    return text;
}

}  // namespace

bool isHexDigit(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void sendHexCommand(SessionContext& context, std::string_view hexText) {
    std::array<std::uint8_t, kLongestHexCommand> command;
    std::size_t length = 0;
    for (hexText = dropBlanks(hexText); !hexText.empty(); hexText = dropBlanks(hexText.substr(2))) {
        // A lone last digit, or a pair beyond the 2048th, returns before sendRaw, so no partial
        // command goes out.
        if (hexText.size() < 2 || length == command.size()) return;
        const auto high = static_cast<std::uint8_t>(hexText[0]);
        const auto low = static_cast<std::uint8_t>(hexText[1]);
        if (!isHexDigit(high) || !isHexDigit(low)) return;
        command[length++] = static_cast<std::uint8_t>(hexValue(high) * 16 + hexValue(low));
    }
    if (length > 0) sendRaw(context, std::span(command).first(length));
}

int readHexBytes(SessionContext& context, int byteCount, std::uint32_t timeoutMs) {
    if (byteCount <= 0 || byteCount > kLongestHexReply) return 0;
    const int characters = 2 * byteCount;
    waitForCount(context, characters, timeoutMs);
    // The count is taken once, after the wait: a reply that completed just after the wait gave
    // up is decoded like any other, never reported whole while rxBuffer still holds old bytes.
    const int waiting = std::max(context.port.bytesWaiting(), 0);
    // With 18 bytes awaited, 35 waiting characters give 17, never the full count.
    if (waiting < characters) return waiting / 2;
    std::array<std::uint8_t, 2 * kLongestHexReply> text;
    const int got = context.port.read(text.data(), characters);
    if (got != characters) return std::max(got, 0) / 2;
    for (int k = 0; k < byteCount; ++k) {
        const std::uint8_t high = text[static_cast<std::size_t>(2 * k)];
        const std::uint8_t low = text[static_cast<std::size_t>(2 * k + 1)];
        // By now the characters have left the queue, and the pairs before the bad one are already
        // in rxBuffer.
        if (!isHexDigit(high) || !isHexDigit(low)) return -1;
        context.rxBuffer[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(hexValue(high) * 16 + hexValue(low));
    }
    return byteCount;
}

}  // namespace quillmate
