#pragma once
// One complete re-flash of a module: the almanac, then the application, each with its
// header. A set refers to the built-in images; it never owns or copies them.
#include <cstdint>
#include <span>
#include <string_view>

#include "images/module_firmware_table.h"
#include "images/program_header.h"

namespace quillmate {

struct ImageSet {
    std::span<const std::uint8_t> almanac;
    ProgramHeader almanacHeader;
    std::span<const std::uint8_t> application;
    ProgramHeader applicationHeader;
};

// A built-in image, served in place from read-only data.
std::span<const std::uint8_t> builtInImage(const ImageFacts& facts);
// The stored header of an image of the table.
ProgramHeader storedHeader(const ImageFacts& facts);
// What a re-flash of a module running firmware writes.
ImageSet imageSetFor(const ModuleFirmware& firmware);

// True when the build carries generated stand-ins rather than the maker's images.
bool imagesAreStandIns();
// "stand-in images" or "real images", for the window's notice and --version.
std::string_view imageOriginText();

}  // namespace quillmate
