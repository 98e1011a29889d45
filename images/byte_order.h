#pragma once
// Multi-byte numbers on the module link and in program headers are big-endian.
#include <cstdint>
#include <span>

namespace quillmate {

inline void putU32BE(std::span<std::uint8_t, 4> dest, std::uint32_t value) {
    dest[0] = static_cast<std::uint8_t>(value >> 24);
    dest[1] = static_cast<std::uint8_t>(value >> 16);
    dest[2] = static_cast<std::uint8_t>(value >> 8);
    dest[3] = static_cast<std::uint8_t>(value);
}

inline std::uint32_t getU32BE(std::span<const std::uint8_t, 4> src) {
    // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would
    // reach the sign bit.
    return (std::uint32_t{src[0]} << 24) | (std::uint32_t{src[1]} << 16) |
           (std::uint32_t{src[2]} << 8) | std::uint32_t{src[3]};
}

}  // namespace quillmate
