// The re-flashing station: quillmate-cli --watch against receivers that quillmate-sim plugs
// in one after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/child_process.h"

namespace quillmate::testing {
namespace {

using Lines = std::vector<std::string>;

std::filesystem::path reportPath(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("quillmate-watch-") + name + "-" + std::to_string(::getpid()) + ".jsonl");
}

std::vector<nlohmann::json> reportLines(const std::filesystem::path& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    std::filesystem::remove(path);
    return lines;
}

// The program's lines up to and including the first that ends with suffix (or all it printed
// before falling silent for timeoutMs).
Lines readUntil(ChildProcess& program, std::string_view suffix, int timeoutMs) {
    Lines lines;
    while (auto line = program.readLine(timeoutMs)) {
        lines.push_back(*line);
        if (line->ends_with(suffix)) break;
    }
    return lines;
}

bool has(const Lines& lines, const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

// At the line's real speed: three receivers plugged in five seconds apart, one of them with a
// boot loader that never answers, re-flashed side by side.
TEST(Watch, ReflashesEachReceiverAsItIsPluggedInAndReportsEachAsItEnds) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--count", "3", "--arrive-every", "5", "--scenario", "success,no-rx,success"});
    ASSERT_TRUE(sim.readLine(5000).has_value());
    const auto report = reportPath("three");
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch", "--watch-count", "3", "--report", report.string()});
    const Lines lines = cli.readAllLines(400000);
    EXPECT_EQ(cli.wait(10000), 1);  // one receiver failed
    const auto entries = reportLines(report);
    ASSERT_EQ(entries.size(), 3u);
    int green = 0;
    for (const nlohmann::json& entry : entries) {
        ASSERT_TRUE(entry.is_object());
        green += entry["result"] == "green" ? 1 : 0;
        EXPECT_TRUE(entry.contains("pluggedIn"));
        EXPECT_EQ(entry["usbSerial"], "");  // a pseudo-terminal has none
    }
    EXPECT_EQ(green, 2);
    EXPECT_EQ(lines.back(), "Watch ended: 3 sessions, 2 green, 1 failed");
    sim.signal(SIGINT);
}

// A receiver left plugged in after its session is not started again.
TEST(Watch, AReceiverLeftPluggedInIsReflashedOnceAndACtrlCWithNothingRunningEndsTheWatch) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing"});
    ASSERT_TRUE(sim.readLine(5000).has_value());
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch"});
    const Lines lines = readUntil(cli, "] Done.", 60000);
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.back().ends_with("] Done."));
    std::this_thread::sleep_for(std::chrono::seconds(3));  // six looks at the system
    cli.signal(SIGINT);
    const Lines rest = cli.readAllLines(10000);
    EXPECT_EQ(cli.wait(5000), 0);
    EXPECT_EQ(rest, Lines{"Watch ended: 1 sessions, 1 green, 0 failed"});
    sim.signal(SIGINT);
}

// A Ctrl-C during a receiver's write lets that write finish, and starts nothing new.
TEST(Watch, ACtrlCDuringAWriteLetsItFinishThenEndsTheWatch) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--scenario", "legacy"});  // paced, 115200 bit/s: about 45 s
    ASSERT_TRUE(sim.readLine(5000).has_value());
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch"});
    const Lines lines = readUntil(cli, "] Programming Application...", 60000);
    ASSERT_TRUE(!lines.empty() && lines.back().ends_with("] Programming Application..."));
    cli.signal(SIGINT);
    const Lines rest = cli.readAllLines(120000);
    EXPECT_EQ(cli.wait(10000), 1);  // stopped before its restart check: not green
    EXPECT_TRUE(std::any_of(rest.begin(), rest.end(),
                            [](const std::string& l) { return l.ends_with("] GPS module reported programming ok"); }));
    EXPECT_EQ(rest.back(), "Watch ended: 1 sessions, 0 green, 1 failed");
    sim.signal(SIGINT);
}

}  // namespace
}  // namespace quillmate::testing
