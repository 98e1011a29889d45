#pragma once
// The 19 bytes that announce an image to the boot loader. Always handled as a block of
// 19 bytes: from offset 3 on it holds zero bytes, so it is never a text.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "images/module_firmware_table.h"

namespace quillmate {

struct ProgramHeader {
    // ".SP", then four big-endian 32-bit fields.
    static constexpr std::size_t kSize = 19;
    static constexpr std::size_t kFlashStartAt = 3;
    static constexpr std::size_t kLengthAt = 7;
    static constexpr std::size_t kTagAddressAt = 11;
    static constexpr std::size_t kChecksumAt = 15;
    std::array<std::uint8_t, kSize> bytes{};

    std::uint32_t flashStart() const { return field(kFlashStartAt); }
    std::uint32_t length() const { return field(kLengthAt); }
    std::uint32_t tagAddress() const { return field(kTagAddressAt); }
    std::uint32_t checksum() const { return field(kChecksumAt); }
    bool hasMagic() const { return bytes[0] == '.' && bytes[1] == 'S' && bytes[2] == 'P'; }
    bool operator==(const ProgramHeader&) const = default;

private:
    std::uint32_t field(std::size_t offset) const;
};

ProgramHeader makeProgramHeader(std::uint32_t flashStart, std::uint32_t length,
                                std::uint32_t tagAddress, std::uint32_t checksum);

// The part of an image its checksum covers: all of an almanac, an application from 0x200 on.
std::span<const std::uint8_t> checksumRange(ImageKind kind, std::span<const std::uint8_t> image);

// Offset of the "NMXV" tag (4-aligned), if the image has one.
std::optional<std::uint32_t> findTagOffset(std::span<const std::uint8_t> image);

// Builds the header of an image from its bytes, the way the stored headers were built.
ProgramHeader buildProgramHeader(ImageKind kind, std::span<const std::uint8_t> image);

}  // namespace quillmate
