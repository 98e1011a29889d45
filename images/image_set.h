#pragma once
// One complete re-flash of a module: the almanac, then the application, each with its
// header. A set refers to the built-in images; it never owns or copies them.
#include <cstdint>
#include <span>
#include <string_view>

#include "images/program_header.h"

namespace quillmate {

struct ImageSet {
    std::span<const std::uint8_t> almanac;
    ProgramHeader almanacHeader;
    std::span<const std::uint8_t> application;
    ProgramHeader applicationHeader;
};

extern const ImageSet ns1030aImageSet;
extern const ImageSet ns1030ImageSet;

// The built-in images, served in place from read-only data.
std::span<const std::uint8_t> almanacImage();
std::span<const std::uint8_t> ns1030aApplicationImage();
std::span<const std::uint8_t> ns1030ApplicationImage();

// True when the build carries generated stand-ins rather than the maker's images.
bool imagesAreStandIns();
// "stand-in images" or "real images", for the window's notice and --version.
std::string_view imageOriginText();

}  // namespace quillmate
