/*
 * Compares an image with its table entry in the order length, checksum, tag, and words the first
 * difference as one line.
 */
#include "images/image_check.h"

#include <cstdio>

#include "images/crc32.h"
#include "images/program_header.h"

namespace quillmate {
namespace {

std::string hex32(std::uint32_t value) {
    // The 0x, eight digits and the final zero take 11 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string mismatch(const ImageFacts& facts, const char* field, const std::string& expected,
                     const std::string& found) {
    return std::string(facts.fileName) + ": " + field + ": expected " + expected + ", found " + found;
}

}  // namespace

std::string checkImageAgainstTable(const ImageFacts& facts, std::span<const std::uint8_t> image) {
    if (image.size() != facts.length)
        return mismatch(facts, "length", std::to_string(facts.length), std::to_string(image.size()));
    const std::uint32_t crc = jamcrc(checksumRange(facts.kind, image));
    if (crc != facts.checksum) return mismatch(facts, "checksum", hex32(facts.checksum), hex32(crc));
    const auto tag = findTagOffset(image);
    // A missing tag compares unequal to every offset, so an application without one fails here.
    if (facts.kind == ImageKind::application && tag != facts.tagOffset)
        return mismatch(facts, "tag offset", hex32(facts.tagOffset), tag ? hex32(*tag) : "no tag");
    // Here a table value of 0 means no tag, while tag tests presence, so even one found at offset
    // 0 is reported.
    if (facts.kind == ImageKind::almanac && tag && facts.tagOffset == 0)
        return mismatch(facts, "tag offset", "no tag", hex32(*tag));
    return {};
}

}  // namespace quillmate
