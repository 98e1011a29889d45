// A whole session against a peer that answers with fuzzer-chosen bytes at fuzzer-chosen
// moments: it always ends, always leaves the port closed, and writes "Done." exactly when
// it entered pass-through on a supported bridge.
#include <algorithm>

#include "fuzz_peer.h"
#include "session/session.h"

namespace {

bool wrote(const std::vector<std::uint8_t>& written, std::string_view what) {
    return std::search(written.begin(), written.end(), what.begin(), what.end()) != written.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    quillmate::fuzz::FuzzPeer peer;
    peer.selector.index = 5;
    peer.scriptFrom(data);
    quillmate::runSession(peer.context);
    const auto& lines = peer.log.lines;
    const bool supported = std::find(lines.begin(), lines.end(), "Supported Pathwren Firmware detected") != lines.end();
    const bool passThrough = supported && wrote(peer.port.written, "&D\r\n");
    QUILLMATE_FUZZ_CHECK(!peer.port.opened);
    QUILLMATE_FUZZ_CHECK(!peer.context.sessionRunning);
    QUILLMATE_FUZZ_CHECK(!lines.empty());
    QUILLMATE_FUZZ_CHECK((lines.back() == "Done.") == passThrough);
    QUILLMATE_FUZZ_CHECK(std::count(lines.begin(), lines.end(), "Done.") == (passThrough ? 1 : 0));
    QUILLMATE_FUZZ_CHECK(peer.clock.now() < 400'000 * quillmate::sim::kNanosPerMs);
    return 0;
}
