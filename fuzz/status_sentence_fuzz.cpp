// Cutting the version text out of whatever status sentence arrives.
#include "fuzz_peer.h"
#include "module/module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    quillmate::fuzz::FuzzPeer peer;
    peer.scriptFrom(data);
    std::string text = "untouched";
    if (quillmate::readModuleVersion(peer.context, text)) {
        QUILLMATE_FUZZ_CHECK(text.size() < quillmate::SessionContext::kRxBufferSize);
        QUILLMATE_FUZZ_CHECK(text.empty() || text[0] == 'N');
        QUILLMATE_FUZZ_CHECK(text.find_first_of("$*\n") == std::string::npos);
    } else {
        QUILLMATE_FUZZ_CHECK(text == "untouched");
    }
    return 0;
}
