#include "images/image_set.h"

#include "images/image_origin.h"

// Defined by the generated assembly file that includes the image files as read-only data.
extern "C" {
extern const std::uint8_t quillmate_almanac_image[];
extern const std::uint8_t quillmate_ns1030a_image[];
extern const std::uint8_t quillmate_ns1030_image[];
}

namespace quillmate {
namespace {

constexpr ProgramHeader storedHeader(const ImageFacts& facts) {
    ProgramHeader header;
    header.bytes = facts.header;
    return header;
}

}  // namespace

std::span<const std::uint8_t> almanacImage() { return {quillmate_almanac_image, kAlmanacFacts.length}; }
std::span<const std::uint8_t> ns1030aApplicationImage() {
    return {quillmate_ns1030a_image, kNs1030aFacts.length};
}
std::span<const std::uint8_t> ns1030ApplicationImage() {
    return {quillmate_ns1030_image, kNs1030Facts.length};
}

constinit const ImageSet ns1030aImageSet{
    {quillmate_almanac_image, kAlmanacFacts.length}, storedHeader(kAlmanacFacts),
    {quillmate_ns1030a_image, kNs1030aFacts.length}, storedHeader(kNs1030aFacts)};

constinit const ImageSet ns1030ImageSet{
    {quillmate_almanac_image, kAlmanacFacts.length}, storedHeader(kAlmanacFacts),
    {quillmate_ns1030_image, kNs1030Facts.length}, storedHeader(kNs1030Facts)};

bool imagesAreStandIns() { return kImagesAreStandIns; }
std::string_view imageOriginText() {
    return kImagesAreStandIns ? "stand-in images (generated test data, not the maker's firmware)"
                              : "real firmware images";
}

}  // namespace quillmate
