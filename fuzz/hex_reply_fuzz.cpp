// The bridge's hexadecimal reply reader on any byte stream.
#include "bridge/hex_codec.h"
#include "fuzz_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    quillmate::fuzz::FuzzPeer peer;
    // Negative and zero counts are included; for them the check below accepts only -1 or 0.
    const int wanted = data.ConsumeIntegralInRange<int>(-2, 2100);
    const auto timeout = data.ConsumeIntegralInRange<std::uint32_t>(0, 2000);
    // Uses up all the remaining input, so the count and the timeout must be drawn before it.
    peer.scriptFrom(data);
    const int r = quillmate::readHexBytes(peer.context, wanted, timeout);
    QUILLMATE_FUZZ_CHECK(r == -1 || (r >= 0 && r <= std::max(wanted, 0)));
    return 0;
}
