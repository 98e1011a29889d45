#pragma once
// A legacy bridge links to the host at its fast rate (&C01, 250000 bit/s) while the session
// talks to it, and back at its base rate (&C33, &C67) before pass-through. Each move is
// checked by reading the version record again. The excursion always comes back: a quit
// anywhere from &C01 on lets the move back run whole before the port is closed.
#include <cstdint>

#include "bridge/bridge.h"

namespace quillmate {

// Moves the bridge's link to its fast rate and checks it within replyMs. The re-read must
// repeat bytes 0..2 of bridgeVersion and end with a zero byte 17. On a failure it logs the
// reason, closes the port and returns false; after a quit it first moves back.
bool moveLegacyLinkToFastRate(SessionContext& context, BridgeState& bridge, std::uint32_t replyMs);

// Moves the bridge's link back to linkBaud and checks it the same way. After a quit the move
// runs, the check does not, the port is closed and the result is false.
bool moveLegacyLinkBack(SessionContext& context, BridgeState& bridge, std::uint32_t replyMs);

}  // namespace quillmate
