#pragma once
// Which receivers have just been plugged in, from successive looks at which are present: a
// receiver counts once it has stayed a second (one still enumerating comes and goes), and
// once per plug-in: only after it was gone may it count again.
#include <cstdint>
#include <map>
#include <vector>

namespace quillmate::cli {

class ArrivalTracker {
public:
    static constexpr std::uint64_t kSettleMs = 1000;

    // One look at time nowMs: the COM numbers present. Returns those that have now been
    // present kSettleMs without a break and were not returned since they last arrived.
    std::vector<int> look(const std::vector<int>& present, std::uint64_t nowMs);

private:
    struct Seen {
        std::uint64_t since = 0;  // present without a break since then
        bool counted = false;
    };
    std::map<int, Seen> present_;
};

}  // namespace quillmate::cli
