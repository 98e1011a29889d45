// The programs as a person runs them, in real time: quillmate-cli against quillmate-sim on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include "link/com_port_table.h"
#include "link/posix_serial_port.h"
#include "support/child_process.h"

namespace quillmate {
namespace {

using testing::ChildProcess;
using Lines = std::vector<std::string>;

// Starts quillmate-sim and learns its slave path from the first line it prints.
struct RunningSimulator {
    ChildProcess process;
    std::string slavePath;
    explicit RunningSimulator(std::vector<std::string> options)
        : process([&] {
              options.insert(options.begin(), QUILLMATE_SIM_PATH);
              return options;
          }()) {
        const auto first = process.readLine(5000);
        const std::string prefix = "quillmate-sim: simulated receiver on ";
        if (first && first->starts_with(prefix)) slavePath = first->substr(prefix.size());
        process.readAllLines(200);  // the COM number, the scenario and the Ctrl-C hint
    }
    ~RunningSimulator() {
        process.signal(SIGINT);
        process.wait(5000);
    }
};

Lines successLines(int com) {
    const std::string port = "COM" + std::to_string(com) + ": []";
    return {"VCP found on " + port, port + " opened...", "Pathwren Firmware 2.9",
            "Supported Pathwren Firmware detected", "Assuming GPS module baudrate 9600bps", "Detecting GPS module...",
            "Nemerix GPS module with firmware 4.0.13_PROD detected", "Setting baudrate to 38400bps",
            "Programming Almanac...", "Bytes to program: 4096", "Almanac programming successful",
            "Programming Application...", "Bytes to program: 428072", "Application programming successful",
            "GPS module reported programming ok", "GPS module has rebooted and is sending data ok",
            "Sending Factory reset command...", "NemeriX NS1030A, SW Release Version 4.0.13_PROD", "Done."};
}

TEST(QuillmateSim, AnswersAProbeAndAVersionRequestThroughARealPseudoTerminal) {
    RunningSimulator sim({"--no-pacing"});
    ASSERT_FALSE(sim.slavePath.empty());
    const std::string path = sim.slavePath;
    PosixSerialPort port([path](int) { return std::optional<std::string>(path); });
    ASSERT_EQ(port.open(0, 16384, 16384), 0);
    port.setBaud(9600);
    port.setWriteNoWait(1);
    const auto exchange = [&](std::string_view command, std::size_t replyLength) {
        port.clearReceive();
        port.write(reinterpret_cast<const std::uint8_t*>(command.data()), static_cast<int>(command.size()));
        std::string reply;
        for (int i = 0; i < 100 && reply.size() < replyLength; ++i) {
            port.waitForInput(20);
            std::uint8_t b;
            while (port.read(&b, 1) == 1) reply += static_cast<char>(b);
        }
        return reply;
    };
    EXPECT_EQ(exchange("&A\r\n", 2), "00");
    EXPECT_EQ(exchange("&B\r\n", 36), "0902005057524E0102030405060708090A00");
    port.setBaud(4800);  // the bridge listens at 9600: silence
    EXPECT_EQ(exchange("&A\r\n", 2), "");
    port.close();
}

TEST(QuillmateCli, ReflashesTheSimulatedReceiverLineForLine) {
    RunningSimulator sim({"--no-pacing"});
    ASSERT_FALSE(sim.slavePath.empty());
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath});
    const Lines lines = cli.readAllLines(60000);
    EXPECT_EQ(cli.wait(5000), 0);
    EXPECT_EQ(lines, successLines(*comNumberOfDevice(sim.slavePath)));
}

struct FailureCase {
    const char* scenario;
    Lines lastLines;
};

TEST(QuillmateCli, ReportsFailuresWithExitStatusOne) {
    for (const FailureCase& c : {FailureCase{"no-rx", {"RX expected from GPS module", "Done."}},
                                 FailureCase{"unsupported-bridge",
                                             {"Pathwren Firmware 2.8",
                                              "This firmware version of Pathwren does not support writing to the GPS module"}}}) {
        RunningSimulator sim({"--no-pacing", "--scenario", c.scenario});
        ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath});
        const Lines lines = cli.readAllLines(60000);
        EXPECT_EQ(cli.wait(5000), 1) << c.scenario;
        ASSERT_GE(lines.size(), c.lastLines.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.lastLines.size()), lines.end()), c.lastLines) << c.scenario;
    }
}

TEST(QuillmateCli, UsageErrorsExitTwo) {
    for (const Lines& arguments : {Lines{"--bogus"}, Lines{"--port"}, Lines{"--port", "COM256"},
                                   Lines{"--port", "/dev/null"}, Lines{"--simulate", "--port", "COM3"}}) {
        Lines argv = {QUILLMATE_CLI_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess cli(argv);
        EXPECT_TRUE(cli.readAllLines(2000).empty());
        EXPECT_EQ(cli.wait(2000), 2) << arguments[0];
    }
    ChildProcess version({QUILLMATE_CLI_PATH, "--version"});
    const Lines lines = version.readAllLines(2000);
    EXPECT_EQ(version.wait(2000), 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "quillmate-cli 0.2.0");
    EXPECT_NE(lines[1].find("stand-in"), std::string::npos);
}

TEST(QuillmateCli, CtrlCDuringATransferExits130AfterReleasingThePort) {
    RunningSimulator sim({});  // paced: the application takes about two minutes
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath});
    Lines lines;
    while (auto line = cli.readLine(30000)) {
        lines.push_back(*line);
        if (*line == "Bytes to program: 428072") break;
    }
    ASSERT_EQ(lines.back(), "Bytes to program: 428072");
    usleep(500000);
    cli.signal(SIGINT);
    const Lines rest = cli.readAllLines(10000);
    EXPECT_EQ(cli.wait(5000), 130);
    EXPECT_EQ(rest, (Lines{"ERROR: No response from GPS module", "Failure to program application", "Done."}));
    // Released: the port opens again at once.
    const std::string path = sim.slavePath;
    PosixSerialPort port([path](int) { return std::optional<std::string>(path); });
    EXPECT_EQ(port.open(0, 16384, 16384), 0);
}

TEST(QuillmateCli, SimulateRunsACompletePacedReflash) {
    ChildProcess cli({QUILLMATE_CLI_PATH, "--simulate"});
    const Lines lines = cli.readAllLines(200000);
    EXPECT_EQ(cli.wait(10000), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Done.");
    EXPECT_EQ(lines.size(), 19u);
}

}  // namespace
}  // namespace quillmate
