// Checks the maker's images in a folder against the image table and only then writes the
// file that builds them in: a wrong length, checksum or tag stops the build with a line
// naming the file and field.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images/image_check.h"
#include "images/tools/embed_assembly.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FIRMWARE_DIR EMBED_ASSEMBLY_FILE\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int failures = 0;
    for (const quillmate::ImageFacts* facts : quillmate::kAllImageFacts) {
        const std::string path = dir + "/" + std::string(facts->fileName);
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "QUILLMATE_FIRMWARE_DIR: %s: cannot be read\n", path.c_str());
            ++failures;
            continue;
        }
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        if (std::string problem = quillmate::checkImageAgainstTable(*facts, bytes); !problem.empty()) {
            std::fprintf(stderr, "QUILLMATE_FIRMWARE_DIR: %s/%s\n", dir.c_str(), problem.c_str());
            ++failures;
        }
    }
    if (failures > 0) return 1;
    // Only checked images are built in.
    if (!quillmate::writeEmbedAssembly(dir, argv[2])) {
        std::fprintf(stderr, "QUILLMATE_FIRMWARE_DIR: %s: cannot build in images from this folder\n", dir.c_str());
        return 1;
    }
    return 0;
}
