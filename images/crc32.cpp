/*
 * Computes the checksum in two ways: eight bytes a step from tables built at compile time, and bit
 * by bit without tables. The register passed in and returned is the only state, so input may be
 * split anywhere.
 */
#include "images/crc32.h"

#include <array>

namespace quillmate {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Slicing-by-8: table[k][b] is the register effect of byte b followed by k zero bytes.
constexpr auto makeTables() {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t crc = b;
        // For b = 0x80, seven shifts leave 1 and the eighth gives the polynomial, so
        // tables[0][0x80] is 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ kPolynomial : crc >> 1;
        tables[0][b] = crc;
    }
    // Row k pushes one more zero byte through row k - 1, so the rows must be filled in ascending
    // order.
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t b = 0; b < 256; ++b)
            tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFFu];
    return tables;
}

constexpr auto kTables = makeTables();

}  // namespace

std::uint32_t jamcrcUpdate(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        const std::uint32_t lo = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                        std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        // p[0] still has seven bytes behind it and takes row 7; p[7] has none and takes row 0.
        crc = kTables[7][lo & 0xFFu] ^ kTables[6][(lo >> 8) & 0xFFu] ^
              kTables[5][(lo >> 16) & 0xFFu] ^ kTables[4][lo >> 24] ^ kTables[3][p[4]] ^
              kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFFu];
    return crc;
}

std::uint32_t jamcrcBitwise(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = kJamcrcInit;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ kPolynomial : crc >> 1;
    }
    return crc;
}

}  // namespace quillmate
