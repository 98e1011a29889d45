// Writes stand-in images with exactly the lengths, addresses, tags and checksums of the
// image table, so everything but the maker's firmware itself can be built and tested.
// Content follows what is known of the real images: 0xFF filler ahead of an application's
// program, the 23 bytes every application starts with, the "NMXV" tag with its version
// text and the four bytes before it, a mostly zero almanac. The rest is pseudo-random
// filler from a fixed seed; four bytes in a free area are solved so the checksum comes out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "images/crc32.h"
#include "images/image_check.h"
#include "images/program_header.h"
#include "images/tools/embed_assembly.h"

namespace {

using quillmate::ImageFacts;
using quillmate::ImageKind;
using Bytes = std::vector<std::uint8_t>;

class FixedSeedFiller {
public:
    explicit FixedSeedFiller(std::uint64_t seed) : state_(seed) {}
    std::uint8_t next() {  // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<std::uint8_t>((state_ * 0x2545F4914F6CDD1Dull) >> 56);
    }

private:
    std::uint64_t state_;
};

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

std::uint32_t tableEntry(std::uint32_t index) {
    std::uint32_t crc = index;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ kPolynomial : crc >> 1;
    return crc;
}

// Undoes one byte step of the register: the top byte of a table entry names its index.
std::uint32_t stepBack(std::uint32_t after, std::uint8_t byte) {
    for (std::uint32_t index = 0; index < 256; ++index) {
        const std::uint32_t entry = tableEntry(index);
        if ((entry >> 24) == (after >> 24))
            return ((after ^ entry) << 8) | ((index ^ byte) & 0xFFu);
    }
    return 0;  // unreachable: every top byte occurs exactly once
}

// Sets range[at..at+3] so that the checksum of range equals target.
void solveChecksum(std::span<std::uint8_t> range, std::size_t at, std::uint32_t target) {
    const std::uint32_t before = quillmate::jamcrc(range.first(at));
    std::uint32_t after = target;
    for (std::size_t i = range.size(); i > at + 4; --i) after = stepBack(after, range[i - 1]);
    // Four bytes XORed into the register are equivalent to four zero bytes from a changed
    // register, so undo four zero steps and compare with the register ahead of the word.
    for (int i = 0; i < 4; ++i) after = stepBack(after, 0);
    const std::uint32_t word = after ^ before;
    for (int i = 0; i < 4; ++i) range[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
}

void breakStrayTags(Bytes& image, std::size_t keepAt) {
    for (std::size_t at = 0; at + 4 <= image.size(); at += 4)
        if (at != keepAt && image[at] == 'N' && image[at + 1] == 'M' && image[at + 2] == 'X' &&
            image[at + 3] == 'V')
            image[at] = 0;
}

Bytes makeAlmanac(const ImageFacts& facts) {
    Bytes image(facts.length, 0);
    FixedSeedFiller filler(0x414C4D41ull);  // satellite records fill the first part only
    for (std::size_t i = 0; i < 32 * 24; ++i) image[i] = (i % 24 < 20) ? filler.next() : 0;
    breakStrayTags(image, SIZE_MAX);
    solveChecksum(image, 0x800, facts.checksum);
    return image;
}

Bytes makeApplication(const ImageFacts& facts, std::uint64_t seed) {
    Bytes image(facts.length);
    FixedSeedFiller filler(seed);
    std::generate(image.begin(), image.end(), [&] { return filler.next(); });
    std::fill_n(image.begin(), quillmate::kApplicationFillerLength, 0xFF);
    std::copy(quillmate::kApplicationCommonStart.begin(), quillmate::kApplicationCommonStart.end(),
              image.begin() + quillmate::kApplicationFillerLength);
    std::copy(facts.bytesBeforeTag.begin(), facts.bytesBeforeTag.end(), image.begin() + facts.tagOffset - 4);
    std::copy(facts.tagText.begin(), facts.tagText.end(), image.begin() + facts.tagOffset);
    image[facts.tagOffset + facts.tagText.size()] = 0;
    breakStrayTags(image, facts.tagOffset);
    auto covered = std::span<std::uint8_t>(image).subspan(quillmate::kApplicationFillerLength);
    solveChecksum(covered, 0x1000, facts.checksum);  // a free area well past the common start
    breakStrayTags(image, facts.tagOffset);
    return image;
}

// Each image its own filler, fixed by its file name, so no two stand-ins share their bytes.
std::uint64_t seedOf(const ImageFacts& facts) {
    std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    for (const char c : facts.fileName) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
    return hash;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR EMBED_ASSEMBLY_FILE\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    for (const ImageFacts* row : quillmate::kAllImageFacts) {
        const ImageFacts& facts = *row;
        const Bytes image = facts.kind == quillmate::ImageKind::almanac ? makeAlmanac(facts)
                                                                        : makeApplication(facts, seedOf(facts));
        if (std::string problem = quillmate::checkImageAgainstTable(facts, image); !problem.empty()) {
            std::fprintf(stderr, "stand-in generator: %s\n", problem.c_str());
            return 1;
        }
        if (!writeFile(dir + "/" + std::string(facts.fileName), image)) {
            std::fprintf(stderr, "stand-in generator: cannot write %s/%s\n", dir.c_str(),
                         std::string(facts.fileName).c_str());
            return 1;
        }
    }
    if (!quillmate::writeEmbedAssembly(dir, argv[2])) {
        std::fprintf(stderr, "stand-in generator: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
