#pragma once
// Which receivers have just been plugged in, from successive looks at which are present: a
// receiver counts once it has stayed a second (one still enumerating comes and goes), and
// once per plug-in: only after it was gone may it count again. A receiver that vanishes soon
// after it appears, again and again, is something of this computer taking it away as it is
// plugged in (brltty claims common USB-serial chips within 0.05 to 8 s).
#include <cstdint>
#include <map>
#include <vector>

namespace quillmate::cli {

class ArrivalTracker {
public:
    static constexpr std::uint64_t kSettleMs = 1000;
    static constexpr std::uint64_t kQuickVanishMs = 8000;

    // One look at time nowMs: the COM numbers present. Returns those that have now been
    // present kSettleMs without a break and were not returned since they last arrived.
    std::vector<int> look(const std::vector<int>& present, std::uint64_t nowMs);
    // Of the last look: the COM numbers that appeared, and those that vanished within
    // kQuickVanishMs of appearing for the second time in a row (said once for such a run; a
    // stay longer than that ends it).
    const std::vector<int>& appeared() const { return appeared_; }
    const std::vector<int>& vanishingQuickly() const { return vanishingQuickly_; }

private:
    struct Seen {
        std::uint64_t since = 0;  // present without a break since then
        bool counted = false;
    };
    std::map<int, Seen> present_;
    std::map<int, int> quickVanishes_;  // in a row, by COM number
    std::vector<int> appeared_;
    std::vector<int> vanishingQuickly_;
};

}  // namespace quillmate::cli
