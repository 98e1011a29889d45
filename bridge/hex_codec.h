#pragma once
// The bridge's command link: commands are kept as hexadecimal text ("26 41 0D 0A") and sent
// as bytes; replies come as hexadecimal characters, two per byte, high four bits first.
#include <cstdint>
#include <string_view>

#include "runtime/session_context.h"

namespace quillmate {

inline constexpr int kLongestHexCommand = 2048;  // bytes
inline constexpr int kLongestHexReply = 2048;    // bytes, that is 4096 characters

bool isHexDigit(std::uint8_t c);

// Turns the text into bytes and writes them in one write, as sendRaw does. A text that is
// not two-digit hexadecimal numbers separated by blanks, or too long, sends nothing.
void sendHexCommand(SessionContext& context, std::string_view hexText);

// Awaits 2 * byteCount characters and decodes them into rxBuffer[0 .. byteCount - 1].
// Returns byteCount; -1 when a character is not a hexadecimal digit; when too few came in
// time, the number of whole pairs waiting then (they stay queued).
int readHexBytes(SessionContext& context, int byteCount, std::uint32_t timeoutMs);

}  // namespace quillmate
