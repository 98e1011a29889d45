#pragma once
// The built-in images and image sets by name, for tests that check one in particular.
#include "images/image_set.h"

namespace quillmate::testing {

inline std::span<const std::uint8_t> almanacImage() { return builtInImage(kAlmanacFacts); }
inline std::span<const std::uint8_t> ns1030aApplicationImage() { return builtInImage(kNs1030aFacts); }
inline std::span<const std::uint8_t> ns1030ApplicationImage() { return builtInImage(kNs1030Facts); }

inline const ImageSet& imageSetNamed(std::string_view name) {
    static const ImageSet ns1030a = imageSetFor(kModuleFirmware[0]);
    static const ImageSet ns1030 = imageSetFor(kModuleFirmware[1]);
    return name == "NS1030A" ? ns1030a : ns1030;
}

}  // namespace quillmate::testing
