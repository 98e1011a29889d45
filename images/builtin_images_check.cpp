/*
 * Goes through the built-in images in table order and returns the first problem as text, empty if
 * there is none.
 */
#include "images/image_check.h"
#include "images/image_set.h"
#include "images/program_header.h"

namespace quillmate {

std::string verifyBuiltInImages() {
    for (const ImageFacts* facts : kAllImageFacts) {
        const auto image = builtInImage(*facts);
        if (std::string problem = checkImageAgainstTable(*facts, image); !problem.empty()) return problem;
        // Reached only once the image itself has passed its table check.
        if (buildProgramHeader(facts->kind, image) != storedHeader(*facts))
            return std::string(facts->fileName) + ": header built from the image differs from the stored header";
    }
    return {};
}

}  // namespace quillmate
