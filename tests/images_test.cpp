/*
 * Checks the built-in firmware images, the headers stored for them and the checksum both rest on.
 * Tests that hold for the whole table walk kImages, which pairs each table entry with its bytes,
 * while others fetch a set by name and compare it with literal numbers. Where a test damages an
 * image it works on a vector copy, and a flipped byte in a loop is restored by the same XOR before
 * the next one, so each checksum is taken over an image that differs in one place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "images/crc32.h"
#include "images/image_check.h"
#include "images/image_set.h"
#include "images/program_header.h"
#include "support/built_in_images.h"

namespace quillmate {
namespace {
using namespace quillmate::testing;

// Views the text's own bytes without copying them, so the span must not outlive what the text
// points to.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Jamcrc, CatalogueCheckValueAndAgreementWithBitwiseForm) {
    EXPECT_EQ(jamcrc(bytesOf("123456789")), 0x340BC6D9u);
    EXPECT_EQ(jamcrcBitwise(bytesOf("123456789")), 0x340BC6D9u);
    // The sliced form must agree with the bitwise one for every length and alignment.
    std::vector<std::uint8_t> data(100);
    // 37 is odd, so the 100 values, which start 11, 48, 85, are all different modulo 256: reading
    // from a wrong position cannot go unnoticed through a repeated byte.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // Starts 0 to 7 cover every offset within an eight-byte word, and lengths from 0 bring in the
    // empty range and the short heads and tails.
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t length = 0; start + length <= data.size(); ++length) {
            auto range = std::span<const std::uint8_t>(data).subspan(start, length);
            ASSERT_EQ(jamcrc(range), jamcrcBitwise(range)) << start << "+" << length;
        }
}

// Every image of the table, each with the bytes built in for it.
struct ImageCase {
    const ImageFacts* facts;
    std::span<const std::uint8_t> image() const { return builtInImage(*facts); }
};

// Keeps the order of kAllImageFacts. That order matters: two tests below take entries 1 and 2 as
// the application images.
const std::vector<ImageCase> kImages = [] {
    std::vector<ImageCase> cases;
    for (const ImageFacts* facts : kAllImageFacts) cases.push_back({facts});
    return cases;
}();

TEST(BuiltInImages, HeaderBuiltByTheRuleEqualsTheStoredHeader) {
    for (const ImageCase& c : kImages) {
        const ProgramHeader built = buildProgramHeader(c.facts->kind, c.image());
        EXPECT_EQ(built.bytes, c.facts->header) << c.facts->name;
        EXPECT_TRUE(checkImageAgainstTable(*c.facts, c.image()).empty()) << c.facts->name;
    }
    EXPECT_EQ(verifyBuiltInImages(), "");
}

TEST(BuiltInImages, EveryModuleFirmwareWritesTheAlmanacThenItsOwnApplicationWithTheirStoredHeaders) {
    for (const ModuleFirmware& firmware : kModuleFirmware) {
        const ImageSet set = imageSetFor(firmware);
        // Compares addresses, not contents: the set must point at the built-in bytes themselves,
        // and an equal copy would fail here.
        EXPECT_EQ(set.almanac.data(), builtInImage(kAlmanacFacts).data()) << firmware.version;
        EXPECT_EQ(set.almanacHeader.bytes, kAlmanacFacts.header) << firmware.version;
        // An assertion rather than an expectation, because the header is rebuilt below by the rule
        // for applications.
        ASSERT_EQ(firmware.application->kind, ImageKind::application) << firmware.version;
        EXPECT_EQ(set.application.data(), builtInImage(*firmware.application).data()) << firmware.version;
        EXPECT_EQ(set.application.size(), firmware.application->length) << firmware.version;
        EXPECT_EQ(set.applicationHeader.bytes, firmware.application->header) << firmware.version;
        EXPECT_EQ(buildProgramHeader(ImageKind::application, set.application), set.applicationHeader) << firmware.version;
    }
    EXPECT_TRUE(builtInImage(ImageFacts{}).empty());  // an image the table does not carry
}

TEST(BuiltInImages, HeadersMatchTheImageSetsAndFieldsDecode) {
    EXPECT_EQ(imageSetNamed("NS1030A").applicationHeader.bytes, kNs1030aFacts.header);
    EXPECT_EQ(imageSetNamed("NS1030").applicationHeader.bytes, kNs1030Facts.header);
    EXPECT_EQ(imageSetNamed("NS1030A").applicationHeader.length(), 428072u);
    EXPECT_EQ(imageSetNamed("NS1030").applicationHeader.checksum(), 0x6BBDA830u);
    // 428072 bytes of the total are the NS1030A application, which leaves 353148 for the NS1030
    // application and the one almanac.
    EXPECT_EQ(imageSetNamed("NS1030A").application.size() + imageSetNamed("NS1030").application.size() +
                  imageSetNamed("NS1030A").almanac.size(),
              781220u);
}

TEST(BuiltInImages, ApplicationFillerIsOutsideTheChecksumAndEveryLaterByteCounts) {
    for (const ImageCase& c : {kImages[1], kImages[2]}) {
        const auto image = c.image();
        std::vector<std::uint8_t> copy(image.begin(), image.end());
        for (std::size_t i = 0; i < kApplicationFillerLength; ++i) ASSERT_EQ(copy[i], 0xFF);
        EXPECT_EQ(0, std::memcmp(&copy[0x200], kApplicationCommonStart.data(), kApplicationCommonStart.size()));
        const std::uint32_t original = jamcrc(checksumRange(ImageKind::application, copy));
        // The first byte and the last one before 0x200, the two ends of the filler. Changing
        // either must leave the checksum as it was.
        for (std::size_t at : {std::size_t{0}, std::size_t{0x1FF}}) {
            copy[at] ^= 0x5A;
            EXPECT_EQ(jamcrc(checksumRange(ImageKind::application, copy)), original) << at;
            copy[at] ^= 0x5A;
        }
        // Each probe runs the checksum over the image again, so bytes are sampled, not all tried.
        // The odd step shifts the alignment from probe to probe: 0x200, 0x11FD, 0x21FA.
        for (std::size_t at = 0x200; at < copy.size(); at += 4093) {
            copy[at] ^= 0x01;
            EXPECT_NE(jamcrc(checksumRange(ImageKind::application, copy)), original) << at;
            copy[at] ^= 0x01;
        }
        // The steps above need not land on the last byte, so it gets a probe of its own, which
        // catches a range that ends one byte early.
        copy.back() ^= 0x80;
        EXPECT_NE(jamcrc(checksumRange(ImageKind::application, copy)), original);
    }
}

TEST(BuiltInImages, EveryAlmanacByteCountsAndTheAlmanacIsMostlyZero) {
    std::vector<std::uint8_t> copy(almanacImage().begin(), almanacImage().end());
    const std::uint32_t original = jamcrc(copy);
    std::size_t zeros = 0;
    for (std::size_t at = 0; at < copy.size(); ++at) {
        // The comparison adds 1 for a zero byte and must come before the flip, which would turn a
        // zero into 0x10.
        zeros += copy[at] == 0;
        copy[at] ^= 0x10;
        // Unlike an application, the almanac is summed from its first byte to its last, so a flip
        // at any position must show.
        ASSERT_NE(jamcrc(copy), original) << at;
        copy[at] ^= 0x10;
    }
    EXPECT_GT(zeros, copy.size() / 2);
}

TEST(BuiltInImages, TagsStandWhereTheHeadersPointWithTheirVersionText) {
    for (const ImageCase& c : {kImages[1], kImages[2]}) {
        const auto image = c.image();
        const std::uint32_t offset = c.facts->tagOffset;
        EXPECT_EQ(findTagOffset(image), offset);
        // The four bytes just ahead of the tag are compared too, so a text that merely looks the
        // same elsewhere does not pass.
        EXPECT_EQ(0, std::memcmp(&image[offset - 4], c.facts->bytesBeforeTag.data(), 4));
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&image[offset]), c.facts->tagText.size()),
                  c.facts->tagText);
        // The tag's text ends in a zero byte that tagText.size() does not count.
        EXPECT_EQ(image[offset + c.facts->tagText.size()], 0);
    }
    EXPECT_EQ(kNs1030aFacts.tagText.size(), 51u);
    EXPECT_EQ(kNs1030Facts.tagText.size(), 47u);
    // The header holds an address, not an offset: 0x10000 plus the offset within the image, here
    // 0x63F88.
    EXPECT_EQ(imageSetNamed("NS1030A").applicationHeader.tagAddress(), 0x00010000u + 0x53F88u);
    EXPECT_EQ(imageSetNamed("NS1030").applicationHeader.tagAddress(), 0x00010000u + 0x42A30u);
    // An image without a tag has address zero in its header, in step with findTagOffset finding
    // nothing in the almanac.
    EXPECT_EQ(imageSetNamed("NS1030A").almanacHeader.tagAddress(), 0u);
    EXPECT_FALSE(findTagOffset(almanacImage()).has_value());
}

TEST(BuiltInImages, BothSetsShareOneAlmanacServedInPlace) {
    EXPECT_EQ(imageSetNamed("NS1030A").almanac.data(), imageSetNamed("NS1030").almanac.data());
    EXPECT_EQ(imageSetNamed("NS1030A").almanac.data(), almanacImage().data());
    EXPECT_EQ(imageSetNamed("NS1030A").almanacHeader, imageSetNamed("NS1030").almanacHeader);
    EXPECT_EQ(imageSetNamed("NS1030A").application.data(), ns1030aApplicationImage().data());
}

TEST(ProgramHeader, IsAlwaysNineteenBytesNeverAText) {
    const ProgramHeader header = imageSetNamed("NS1030A").almanacHeader;
    static_assert(sizeof(header.bytes) == 19);
    // A text copy would stop at the first zero byte, offset 3.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(std::string(header.bytes.begin(), header.bytes.end()).c_str())), 3u);
    // Putting the header together from bare numbers ties the test to fixed values, not only to
    // what the image yields.
    const ProgramHeader rebuilt = makeProgramHeader(0x8000, 4096, 0, 0xF0CA8C37);
    EXPECT_EQ(rebuilt, header);
    EXPECT_TRUE(rebuilt.hasMagic());
}

TEST(ImageCheck, NamesFileFieldExpectedAndFound) {
    std::vector<std::uint8_t> copy(ns1030aApplicationImage().begin(), ns1030aApplicationImage().end());
    // One byte short of 428072, so the length is the difference that gets reported.
    copy.pop_back();
    EXPECT_EQ(checkImageAgainstTable(kNs1030aFacts, copy), "ns1030a.bin: length: expected 428072, found 428071");
    // Restores the length first, so that the next message is about the checksum.
    copy.push_back(ns1030aApplicationImage().back());
    // 0x300 lies behind the filler that ends at 0x200, so this change reaches the checksum.
    copy[0x300] ^= 0xFF;
    EXPECT_NE(checkImageAgainstTable(kNs1030aFacts, copy).find("ns1030a.bin: checksum: expected 0x6A4A5398, found 0x"),
              std::string::npos);
}

}  // namespace
}  // namespace quillmate
