// Receivers plugged in, left in, pulled and plugged again, looked at twice a second.
#include <gtest/gtest.h>

#include "cli/arrival_tracker.h"

namespace quillmate::cli {
namespace {

using Coms = std::vector<int>;

TEST(ArrivalTracker, EachPlugInCountsOnceAfterASecondAndOnlyThen) {
    struct Look {
        std::uint64_t atMs;
        Coms present;
        Coms arrived;
    };
    const std::vector<Look> looks = {
        {0, {65}, {}},               // plugged in before the watch: still counts, once settled
        {500, {65}, {}},
        {1000, {65}, {65}},
        {1500, {65, 66}, {}},        // a second one arrives
        {2000, {65}, {}},            // ... and vanishes within the second: still enumerating
        {2500, {65, 66}, {}},        // back: its second starts again
        {3500, {65, 66}, {66}},
        {4000, {65, 66}, {}},        // both left plugged in: never again
        {60000, {65, 66}, {}},
        {60500, {66}, {}},           // 65 pulled ...
        {61000, {66, 65}, {}},       // ... and plugged in again: a new receiver
        {62000, {66, 65}, {65}},
        {62500, {}, {}},
        {63000, {}, {}},
    };
    ArrivalTracker tracker;
    for (const Look& look : looks) EXPECT_EQ(tracker.look(look.present, look.atMs), look.arrived) << "at " << look.atMs;
}

// A receiver taken away soon after it appears (brltty's claim), plugged in again and again: said
// at the second quick vanish in a row, once for the run; one pulled after a long stay is not.
TEST(ArrivalTracker, AReceiverThatVanishesSoonAfterItAppearsTwiceInARowIsSaidOnce) {
    struct Look {
        std::uint64_t atMs;
        Coms present;
        Coms appeared;
        Coms vanishingQuickly;
    };
    const std::vector<Look> looks = {
        {0, {33}, {33}, {}},
        {500, {}, {}, {}},              // gone within half a second: once is no pattern
        {3000, {33}, {33}, {}},
        {6000, {33}, {}, {}},           // counted and running ...
        {7500, {}, {}, {33}},           // ... and gone within 8 s again: said
        {9000, {33}, {33}, {}},
        {9500, {}, {}, {}},             // a third time in the same run: not said again
        {10000, {65}, {65}, {}},
        {30000, {}, {}, {}},            // 65 pulled after a long stay
        {30500, {65}, {65}, {}},
        {31000, {}, {}, {}},            // one quick vanish after the stay: the run starts afresh
    };
    ArrivalTracker tracker;
    for (const Look& look : looks) {
        tracker.look(look.present, look.atMs);
        EXPECT_EQ(tracker.appeared(), look.appeared) << "at " << look.atMs;
        EXPECT_EQ(tracker.vanishingQuickly(), look.vanishingQuickly) << "at " << look.atMs;
    }
}

}  // namespace
}  // namespace quillmate::cli
