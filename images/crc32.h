#pragma once
// CRC-32/JAMCRC: the reflected CRC-32 polynomial, register preset to all ones,
// no final inversion. The boot loader checks every image against it.
#include <cstdint>
#include <span>

namespace quillmate {

inline constexpr std::uint32_t kJamcrcInit = 0xFFFFFFFFu;

// Continues a running register over more bytes (start with kJamcrcInit).
std::uint32_t jamcrcUpdate(std::uint32_t crc, std::span<const std::uint8_t> bytes);

inline std::uint32_t jamcrc(std::span<const std::uint8_t> bytes) {
    return jamcrcUpdate(kJamcrcInit, bytes);
}

// One byte at a time, bit by bit: the reference the fast form is checked against.
std::uint32_t jamcrcBitwise(std::span<const std::uint8_t> bytes);

}  // namespace quillmate
