// Whatever a network serial server sends, in pieces of any size: the reader never grows
// without bound, never answers more than it was asked, and hands on as data only data.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzz_peer.h"
#include "link/network/rfc2217_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    namespace rfc = quillmate::rfc2217;
    FuzzedDataProvider input(bytes, size);
    rfc::ServerReader reader;
    std::vector<std::uint8_t> sent, data, reply;
    while (input.remaining_bytes() > 0) {
        const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, 64);
        const std::vector<std::uint8_t> chunk = input.ConsumeBytes<std::uint8_t>(piece);
        reader.read(chunk, data, reply);
        sent.insert(sent.end(), chunk.begin(), chunk.end());
    }
    // Data is never more than what came; without a 255 it is exactly what came.
    QUILLMATE_FUZZ_CHECK(data.size() <= sent.size());
    if (std::find(sent.begin(), sent.end(), rfc::kIac) == sent.end()) QUILLMATE_FUZZ_CHECK(data == sent);
    // Every answer is three bytes to one three-byte request.
    QUILLMATE_FUZZ_CHECK(reply.size() % 3 == 0 && reply.size() <= sent.size());
    return 0;
}
