// Cutting the version text out of whatever status sentence arrives.
#include "fuzz_peer.h"
#include "module/module.h"
#include "support/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    quillmate::fuzz::FuzzPeer peer;
    peer.scriptFrom(data);
    std::string text = "untouched";
    const bool read = quillmate::readModuleVersion(peer.context, text);
    QUILLMATE_FUZZ_CHECK(quillmate::testing::versionTextProblem(read, text).empty());
    return 0;
}
