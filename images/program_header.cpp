/*
 * Builds the 19-byte header of an image and reads its fields back. buildProgramHeader picks the
 * flash start by kind, finds the tag, takes the checksum over checksumRange and passes the four
 * numbers to makeProgramHeader, which stores them big-endian for field to read.
 */
#include "images/program_header.h"

#include <algorithm>

#include "os/byte_order.h"
#include "images/crc32.h"

namespace quillmate {

std::uint32_t ProgramHeader::field(std::size_t offset) const {
    // Four bytes must follow offset: the last field starts at 15 and ends exactly at 19.
    return getU32BE(std::span<const std::uint8_t>(bytes).subspan(offset).first<4>());
}

ProgramHeader makeProgramHeader(std::uint32_t flashStart, std::uint32_t length,
                                std::uint32_t tagAddress, std::uint32_t checksum) {
    ProgramHeader header;
    std::span<std::uint8_t> out(header.bytes);
    out[0] = '.';
    out[1] = 'S';
    out[2] = 'P';
    putU32BE(out.subspan(ProgramHeader::kFlashStartAt).first<4>(), flashStart);
    putU32BE(out.subspan(ProgramHeader::kLengthAt).first<4>(), length);
    putU32BE(out.subspan(ProgramHeader::kTagAddressAt).first<4>(), tagAddress);
    putU32BE(out.subspan(ProgramHeader::kChecksumAt).first<4>(), checksum);
    return header;
}

std::span<const std::uint8_t> checksumRange(ImageKind kind, std::span<const std::uint8_t> image) {
    if (kind == ImageKind::almanac) return image;
    // An application no longer than the filler gives an empty range, as subspan must not start
    // past the end.
    return image.size() > kApplicationFillerLength ? image.subspan(kApplicationFillerLength)
                                                   : std::span<const std::uint8_t>{};
}

std::optional<std::uint32_t> findTagOffset(std::span<const std::uint8_t> image) {
    static constexpr std::array<std::uint8_t, 4> kTag = {'N', 'M', 'X', 'V'};
    // The first aligned match wins. Adding to offset, not subtracting from the size, keeps an
    // image under four bytes from wrapping around.
    for (std::size_t offset = 0; offset + kTag.size() <= image.size(); offset += 4) {
        if (std::equal(kTag.begin(), kTag.end(), image.begin() + static_cast<std::ptrdiff_t>(offset)))
            return static_cast<std::uint32_t>(offset);
    }
    return std::nullopt;
}

ProgramHeader buildProgramHeader(ImageKind kind, std::span<const std::uint8_t> image) {
    const std::uint32_t flashStart = kind == ImageKind::almanac ? kAlmanacFlashStart : kApplicationFlashStart;
    std::uint32_t tagAddress = 0;
    if (kind == ImageKind::application) {
        // The header holds a flash address, not an offset: 0x10000 + 0x53F88 = 0x63F88 for
        // ns1030a.bin. Without a tag it stays 0.
        if (auto offset = findTagOffset(image)) tagAddress = flashStart + *offset;
    }
    return makeProgramHeader(flashStart, static_cast<std::uint32_t>(image.size()), tagAddress,
                             jamcrc(checksumRange(kind, image)));
}

}  // namespace quillmate
