// The block transfer serving whatever requests arrive: it sends only bytes of the image,
// each behind its own address, and never reads past the image.
#include <vector>

#include "fuzz_peer.h"
#include "images/byte_order.h"
#include "module/module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    quillmate::fuzz::FuzzPeer peer;
    const auto flashStart = data.ConsumeIntegral<std::uint32_t>();
    // Exactly the image's bytes on the heap, so reading one past its end is caught.
    const std::vector<std::uint8_t> image = data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(1, 20000));
    if (image.empty()) return 0;
    peer.scriptFrom(data);
    quillmate::transferImage(peer.context, image, flashStart);
    const auto& out = peer.port.written;
    for (std::size_t at = 0; at < out.size();) {
        QUILLMATE_FUZZ_CHECK(out.size() - at >= 9 && out[at] == '.' && out[at + 1] == 'B' && out[at + 2] == 'T');
        const std::uint32_t address = quillmate::getU32BE(std::span<const std::uint8_t, 4>(out.data() + at + 3, 4));
        const std::size_t n = out[at + 7] == 0 ? 256 : out[at + 7];
        const std::uint32_t offset = address - flashStart;
        QUILLMATE_FUZZ_CHECK(address >= flashStart && offset <= image.size() && n <= image.size() - offset);
        QUILLMATE_FUZZ_CHECK(out.size() - at >= 8 + n);
        QUILLMATE_FUZZ_CHECK(std::equal(out.begin() + static_cast<long>(at + 8), out.begin() + static_cast<long>(at + 8 + n),
                                        image.begin() + offset));
        at += 8 + n;
    }
    return 0;
}
