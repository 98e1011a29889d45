#pragma once
// A legacy bridge changes its link rate on an &C command; the port follows after a pause and
// the move is checked by reading the version record again.
#include <cstdint>
#include <string_view>

#include "link/session_context.h"

namespace quillmate {

// Sends the rate command, moves the port to rate and re-reads the version within replyMs.
// The re-read must repeat bytes 0..2 of bridgeVersion and end with a zero byte 17. On a
// failure it logs the reason, closes the port and returns false.
bool moveLegacyLinkRate(SessionContext& context, std::string_view rateCommand, unsigned rate,
                        std::uint32_t replyMs);

}  // namespace quillmate
