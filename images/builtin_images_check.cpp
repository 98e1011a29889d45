#include "images/image_check.h"
#include "images/image_set.h"
#include "images/program_header.h"

namespace quillmate {
namespace {

std::span<const std::uint8_t> builtInImage(const ImageFacts& facts) {
    if (&facts == &kAlmanacFacts) return almanacImage();
    if (&facts == &kNs1030aFacts) return ns1030aApplicationImage();
    return ns1030ApplicationImage();
}

}  // namespace

std::string verifyBuiltInImages() {
    for (const ImageFacts* facts : kAllImageFacts) {
        const auto image = builtInImage(*facts);
        if (std::string problem = checkImageAgainstTable(*facts, image); !problem.empty()) return problem;
        ProgramHeader stored;
        stored.bytes = facts->header;
        if (buildProgramHeader(facts->kind, image) != stored)
            return std::string(facts->fileName) + ": header built from the image differs from the stored header";
    }
    return {};
}

}  // namespace quillmate
