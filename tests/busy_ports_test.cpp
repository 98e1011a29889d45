// What a station does with a receiver another program holds, looked at in virtual time.
#include <gtest/gtest.h>

#include <optional>

#include "cli/busy_ports.h"

namespace quillmate::cli {
namespace {

using Coms = std::vector<int>;

const std::string kHeld = "/dev/ttyACM0: busy, held by ";

struct Look {
    std::uint64_t atMs;
    Coms present;
    Coms due;                 // what is tried again then
    const char* holder;       // found held by it then (its try was due); nullptr: not tried
    std::string notice;       // what the station says of it
};

// The receiver is COM65, seen plugged in at the first look that finds it present.
void play(const std::vector<Look>& looks) {
    BusyPorts busy;
    std::optional<std::uint64_t> arrived;
    for (const Look& look : looks) {
        if (look.present.empty()) arrived.reset();
        else if (!arrived) arrived = look.atMs;
        EXPECT_EQ(busy.due(look.present, look.atMs), look.due) << "at " << look.atMs;
        if (look.holder) {
            EXPECT_EQ(busy.found(65, look.holder, kHeld + look.holder, arrived.value_or(look.atMs), look.atMs), look.notice)
                << "at " << look.atMs;
        }
    }
}

// A look at the port right after the plug-in (a probe): tried again until it is free.
TEST(BusyPorts, ABriefHoldIsTriedAgainUntilTheReceiverIsFree) {
    play({{0, {65}, {}, "ModemManager (pid 812)",
           "COM65: " + kHeld + "ModemManager (pid 812); passed by, and tried again until it is free (for 20 s at most)"},
          {4999, {65}, {}, nullptr, ""},
          {5000, {65}, {65}, "ModemManager (pid 812)", ""},  // said once
          {10000, {65}, {65}, nullptr, ""}});
    BusyPorts busy;
    busy.found(65, "ModemManager (pid 812)", kHeld, 0, 0);
    busy.notHeld(65);  // free at its next try: its session runs, and it is held by no one
    EXPECT_EQ(busy.due({65}, 60000), Coms{});
}

// Held longer than a probe, or by a program that writes receivers: it may have been written,
// so it is passed by until it is plugged in again, and then it is a new receiver.
TEST(BusyPorts, ALongHoldOrAWritersHoldPassesTheReceiverByUntilItIsPluggedInAgain) {
    play({{0, {65}, {}, "gpsd (pid 9)", "COM65: " + kHeld + "gpsd (pid 9); passed by, and tried again until it is free (for 20 s at most)"},
          {5000, {65}, {65}, "gpsd (pid 9)", ""},
          {15000, {65}, {65}, "gpsd (pid 9)", ""},
          {20000, {65}, {65}, "gpsd (pid 9)", "COM65: " + kHeld + "gpsd (pid 9): passed by until it is plugged in again"},
          {25000, {65}, {}, nullptr, ""},
          {600000, {65}, {}, nullptr, ""},
          {600500, {}, {}, nullptr, ""},  // unplugged ...
          {601000, {65}, {}, "gpsd (pid 9)",  // ... and plugged in again: tried as any new receiver
           "COM65: " + kHeld + "gpsd (pid 9); passed by, and tried again until it is free (for 20 s at most)"}});
    for (const char* writer : {"quillmate-cli (pid 3)", "quillmate (pid 4)", "ser2net (pid 5)"})
        play({{0, {65}, {}, writer, "COM65: " + kHeld + writer + ": passed by until it is plugged in again"},
              {5000, {65}, {}, nullptr, ""}});
    // Another program that started writing while the first look was held.
    play({{0, {65}, {}, "ModemManager (pid 812)",
           "COM65: " + kHeld + "ModemManager (pid 812); passed by, and tried again until it is free (for 20 s at most)"},
          {5000, {65}, {65}, "quillmate-cli (pid 3)", "COM65: " + kHeld + "quillmate-cli (pid 3): passed by until it is plugged in again"},
          {10000, {65}, {}, nullptr, ""}});
    // A hold first found well after the plug-in (the station's first try came late, or the
    // holder cannot be named): the time counts from the plug-in, not from the first find.
    play({{0, {65}, {}, nullptr, ""},
          {18000, {65}, {}, "another program",
           "COM65: " + kHeld + "another program; passed by, and tried again until it is free (for 20 s at most)"},
          {23000, {65}, {65}, "another program", "COM65: " + kHeld + "another program: passed by until it is plugged in again"}});
}

TEST(BusyPorts, OnlyProgramsThatWriteReceiversAreTakenForWriters) {
    for (const auto& [holder, writes] : std::vector<std::pair<const char*, bool>>{
             {"quillmate-cli (pid 3)", true}, {"quillmate (pid 4)", true}, {"ser2net (pid 5)", true},
             {"quillmate-sim (pid 6)", false}, {"quillmate_watch_tests (pid 7)", false}, {"ModemManager (pid 8)", false},
             {"another program", false}, {"", false}})
        EXPECT_EQ(BusyPorts::writesReceivers(holder), writes) << holder;
}

}  // namespace
}  // namespace quillmate::cli
