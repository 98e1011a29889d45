#pragma once
// Checks that an image matches its entry in the image table, so a damaged build or a
// wrong firmware file is caught before a header that does not fit its image is sent.
#include <cstdint>
#include <span>
#include <string>

#include "images/module_firmware_table.h"

namespace quillmate {

// Empty when the image matches its facts; otherwise one line naming the image, the field,
// the expected and the found value.
std::string checkImageAgainstTable(const ImageFacts& facts, std::span<const std::uint8_t> image);

// Recomputes every built-in header from its image and compares it with the stored one.
// Empty when all match, else the first mismatch.
std::string verifyBuiltInImages();

}  // namespace quillmate
