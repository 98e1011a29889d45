/*
 * Joins the image table with the embedded bytes: a row's position picks its address in the
 * assembly's array, and the length comes from the table, since the array holds addresses only.
 */
#include "images/image_set.h"

#include <algorithm>

#include "images/image_origin.h"

// The images in the table's order, defined by the assembly file generated from the table.
extern "C" {
extern const std::uint8_t* const quillmate_images[];
}

namespace quillmate {

std::span<const std::uint8_t> builtInImage(const ImageFacts& facts) {
    // Matched by address, not content: a copy of a row is not found and yields an empty span.
    const auto row = std::find(kAllImageFacts.begin(), kAllImageFacts.end(), &facts);
    if (row == kAllImageFacts.end()) return {};
    return {quillmate_images[row - kAllImageFacts.begin()], facts.length};
}

ProgramHeader storedHeader(const ImageFacts& facts) {
    ProgramHeader header;
    header.bytes = facts.header;
    return header;
}

// firmware.application must not be null.
ImageSet imageSetFor(const ModuleFirmware& firmware) {
    return {builtInImage(kAlmanacFacts), storedHeader(kAlmanacFacts), builtInImage(*firmware.application),
            storedHeader(*firmware.application)};
}

bool imagesAreStandIns() { return kImagesAreStandIns; }
std::string_view imageOriginText() {
    return kImagesAreStandIns ? "stand-in images (generated test data, not the maker's firmware)"
                              : "real firmware images";
}

}  // namespace quillmate
