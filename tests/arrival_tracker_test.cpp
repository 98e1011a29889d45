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

}  // namespace
}  // namespace quillmate::cli
