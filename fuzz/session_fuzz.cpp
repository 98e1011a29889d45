// A whole session against a peer that answers with fuzzer-chosen bytes at fuzzer-chosen
// moments: it always ends, always leaves the port closed, and writes "Done." exactly when
// it entered pass-through on a supported bridge.
#include "fuzz_peer.h"
#include "session/session.h"
#include "support/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    quillmate::fuzz::FuzzPeer peer;
    peer.selector.index = 5;
    peer.scriptFrom(data);
    quillmate::runSession(peer.context);
    const quillmate::testing::SessionEnd end{peer.log.lines, peer.port.written, peer.port.opened != 0,
                                             peer.context.quit.running(), peer.clock.now(), peer.log.colour};
    QUILLMATE_FUZZ_CHECK(quillmate::testing::sessionEndProblem(end).empty());
    return 0;
}
