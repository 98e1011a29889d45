// The pattern wait on any byte stream, with any pattern and reply length.
#include "fuzz_peer.h"
#include "runtime/link_operations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    quillmate::fuzz::FuzzPeer peer;
    const auto pattern = data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(0, 8));
    const int total = data.ConsumeIntegralInRange<int>(0, 5000);
    const auto timeout = data.ConsumeIntegralInRange<std::uint32_t>(0, 6000);
    peer.scriptFrom(data);
    const bool found = quillmate::waitForPattern(peer.context, pattern, total, timeout);
    // A total shorter than the pattern ends the wait once that much of the pattern matched.
    const std::size_t matched = total > 0 ? std::min(pattern.size(), static_cast<std::size_t>(total)) : pattern.size();
    if (found) QUILLMATE_FUZZ_CHECK(std::equal(pattern.begin(), pattern.begin() + static_cast<long>(matched),
                                               peer.context.rxBuffer.begin()));
    return 0;
}
