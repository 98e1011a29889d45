// The block transfer serving whatever requests arrive: it sends only bytes of the image,
// each behind its own address, and never reads past the image.
#include <vector>

#include "fuzz_peer.h"
#include "module/module.h"
#include "support/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    quillmate::fuzz::FuzzPeer peer;
    const auto flashStart = data.ConsumeIntegral<std::uint32_t>();
    // Exactly the image's bytes on the heap, so reading one past its end is caught.
    const std::vector<std::uint8_t> image = data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(1, 20000));
    if (image.empty()) return 0;
    peer.scriptFrom(data);
    quillmate::transferImage(peer.context, image, flashStart);
    QUILLMATE_FUZZ_CHECK(quillmate::testing::framesProblem(peer.port.written, image, flashStart).empty());
    return 0;
}
