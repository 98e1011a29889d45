#pragma once
// The module firmware the program knows: the images it carries, as the module's maker
// published them (lengths, flash addresses, tags and checksums), and which image set each
// firmware a module may report takes. The stand-in generator, the build-time check of real
// images, the embedding of the images, the run-time header check, the choice of image set,
// the simulator and the tests all read this one table: a new module firmware is one row
// here (and an image row when it brings a new image) plus its image file.
#include <array>
#include <cstdint>
#include <string_view>

namespace quillmate {

enum class ImageKind { almanac, application };

struct ImageFacts {
    std::string_view name;      // name in code and messages
    std::string_view fileName;  // file name in QUILLMATE_FIRMWARE_DIR
    ImageKind kind;
    std::uint32_t length;
    std::uint32_t flashStart;
    std::uint32_t tagOffset;  // 0: no tag
    std::uint32_t checksum;
    std::array<std::uint8_t, 4> bytesBeforeTag;
    std::string_view tagText;  // "NMXV" and the version text, without the zero byte
    std::array<std::uint8_t, 19> header;
};

inline constexpr std::uint32_t kAlmanacFlashStart = 0x00008000;
inline constexpr std::uint32_t kApplicationFlashStart = 0x00010000;
inline constexpr std::uint32_t kApplicationFillerLength = 0x200;  // 0xFF, outside the checksum
inline constexpr std::array<std::uint8_t, 23> kApplicationCommonStart = {
    0x81, 0x90, 0x00, 0x00, 0x81, 0x88, 0x2F, 0xC7, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00};

inline constexpr ImageFacts kAlmanacFacts{
    "almanacImage", "almanac.bin", ImageKind::almanac, 4096, kAlmanacFlashStart, 0, 0xF0CA8C37,
    {}, {},
    {0x2E, 0x53, 0x50, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
     0xF0, 0xCA, 0x8C, 0x37}};

inline constexpr ImageFacts kNs1030aFacts{
    "ns1030aApplicationImage", "ns1030a.bin", ImageKind::application, 428072, kApplicationFlashStart,
    0x53F88, 0x6A4A5398, {0x04, 0x00, 0x0D, 0x02},
    "NMXVNemeriX NS1030A, SW Release Version 4.0.13_PROD",
    {0x2E, 0x53, 0x50, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x88, 0x28, 0x00, 0x06, 0x3F, 0x88,
     0x6A, 0x4A, 0x53, 0x98}};

inline constexpr ImageFacts kNs1030Facts{
    "ns1030ApplicationImage", "ns1030.bin", ImageKind::application, 349052, kApplicationFlashStart,
    0x42A30, 0x6BBDA830, {0x03, 0x02, 0x07, 0x02},
    "NMXVNemeriX NS1030, SW Release  Version 3.2.7.2",
    {0x2E, 0x53, 0x50, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x53, 0x7C, 0x00, 0x05, 0x2A, 0x30,
     0x6B, 0xBD, 0xA8, 0x30}};

// Every image the program carries, in the order they are built in. The almanac is first:
// every image set starts with it.
inline constexpr std::array<const ImageFacts*, 3> kAllImageFacts = {&kAlmanacFacts, &kNs1030aFacts,
                                                                    &kNs1030Facts};

// A firmware a module may report, and what a re-flash writes to it: the almanac, then the
// application image of its set.
struct ModuleFirmware {
    std::string_view version;       // found anywhere in the module's version text
    std::string_view imageSetName;  // "NS1030A", in the log and reports
    const ImageFacts* application;
};

// Looked for in this order; the first one the version text contains decides.
inline constexpr std::array<ModuleFirmware, 3> kModuleFirmware = {{
    {"4.0.13_PROD", "NS1030A", &kNs1030aFacts},
    {"3.2.7.2", "NS1030", &kNs1030Facts},
    {"2.0.11.0", "NS1030", &kNs1030Facts},
}};

}  // namespace quillmate
