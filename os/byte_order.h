/*
 * Converts integers to and from bytes by shifting, so the result does not depend on the machine's
 * own byte order or on alignment. Fixed-size spans put the length into the type: a caller cuts the
 * exact bytes out of its buffer first, and no length is checked here.
 */
#pragma once
// Multi-byte numbers on the module link, in program headers and in USB/IP's headers are
// big-endian; inside USB's own descriptors and requests they are little-endian.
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
    // Each byte is widened before the shift: as a promoted int, 0x80 shifted by 24 would land in
    // the sign bit.
    return (std::uint32_t{src[0]} << 24) | (std::uint32_t{src[1]} << 16) |
           (std::uint32_t{src[2]} << 8) | std::uint32_t{src[3]};
}

inline void putU16BE(std::span<std::uint8_t, 2> dest, std::uint16_t value) {
    dest[0] = static_cast<std::uint8_t>(value >> 8);
    dest[1] = static_cast<std::uint8_t>(value);
}

inline std::uint16_t getU16LE(std::span<const std::uint8_t, 2> src) {
    // Promotion to int is enough here, as the largest result is 0xFFFF.
    return static_cast<std::uint16_t>(src[0] | (src[1] << 8));
}

inline void putU16LE(std::span<std::uint8_t, 2> dest, std::uint16_t value) {
    dest[0] = static_cast<std::uint8_t>(value);
    dest[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::uint32_t getU32LE(std::span<const std::uint8_t, 4> src) {
    return std::uint32_t{src[0]} | (std::uint32_t{src[1]} << 8) | (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[3]} << 24);
}

inline void putU32LE(std::span<std::uint8_t, 4> dest, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) dest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace quillmate
