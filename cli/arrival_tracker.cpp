#include "cli/arrival_tracker.h"

#include <algorithm>

namespace quillmate::cli {

std::vector<int> ArrivalTracker::look(const std::vector<int>& present, std::uint64_t nowMs) {
    appeared_.clear();
    vanishingQuickly_.clear();
    // Whatever is gone now arrives afresh when it comes back.
    std::erase_if(present_, [&](const auto& entry) {
        const auto [com, seen] = entry;
        if (std::find(present.begin(), present.end(), com) != present.end()) return false;
        if (nowMs - seen.since >= kQuickVanishMs) quickVanishes_.erase(com);
        else if (++quickVanishes_[com] == 2) vanishingQuickly_.push_back(com);
        return true;
    });
    std::vector<int> arrived;
    for (const int com : present) {
        const auto [at, isNew] = present_.try_emplace(com, Seen{nowMs, false});
        if (isNew) appeared_.push_back(com);
        Seen& seen = at->second;
        if (!seen.counted && nowMs - seen.since >= kSettleMs) {
            seen.counted = true;
            arrived.push_back(com);
        }
    }
    return arrived;
}

}  // namespace quillmate::cli
