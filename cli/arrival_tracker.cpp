/*
 * Times each COM number from the look that first saw it, and reports it once, at the first look a
 * second or more later.
 */
#include "cli/arrival_tracker.h"

#include <algorithm>

namespace quillmate::cli {

std::vector<int> ArrivalTracker::look(const std::vector<int>& present, std::uint64_t nowMs) {
    // Whatever is gone now arrives afresh when it comes back.
    std::erase_if(present_, [&](const auto& entry) {
        return std::find(present.begin(), present.end(), entry.first) == present.end();
    });
    std::vector<int> arrived;
    for (const int com : present) {
        // An entry already there keeps its since: first seen at 5000, a receiver counts from 6000
        // on.
        const auto [at, isNew] = present_.try_emplace(com, Seen{nowMs, false});
        Seen& seen = at->second;
        if (!seen.counted && nowMs - seen.since >= kSettleMs) {
            seen.counted = true;
            arrived.push_back(com);
        }
    }
    return arrived;
}

}  // namespace quillmate::cli
