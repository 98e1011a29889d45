// Receivers on other machines: quillmate-cli through ser2net (Debian's) on 127.0.0.1 in
// front of a simulated receiver on a pseudo-terminal, and the network port's own errors.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "link/discovery/com_port_table.h"
#include "link/network/network_serial_port.h"
#include "os/linux/unique_fd.h"
#include "sim/linux/pty_receiver.h"
#include "sim/scenarios.h"
#include "support/child_process.h"
#include "support/golden_logs.h"
#include "support/port_contract.h"
#include "support/pty_master_reads.h"
#include "support/ser2net.h"

namespace quillmate::testing {
namespace {

// A simulated receiver played by a thread of this process on a pseudo-terminal.
class ServedReceiver {
public:
    // The thread starts only if the pseudo-terminal could be opened. Otherwise there is nothing to
    // join, and finish() still works.
    explicit ServedReceiver(sim::ReceiverConfig config) : receiver_(std::move(config)) {
        if (receiver_.open()) thread_ = std::thread([this] { receiver_.serve(stop_); });
    }
    // A thread that is still joinable when destroyed ends the process, so a test that leaves early
    // through a failed assertion must come past the join too.
    ~ServedReceiver() { finish(); }
    const std::string& slavePath() const { return receiver_.slavePath(); }
    // Stops playing; what it saw may be read from then on.
    const sim::Observations& finish() {
        // May be called twice, by the test and then by the destructor: the second call finds no
        // thread to join. Joining before returning matters, since the serving thread writes the
        // observations without a lock visible here. The reference lives as long as this object.
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        return receiver_.receiver().seen();
    }

private:
    sim::PtyReceiver receiver_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The name must be that of an existing scenario, as the result is dereferenced unchecked. With
// pacing the receiver runs at the line's speed, without it as fast as it can.
sim::ReceiverConfig scenario(const char* name, bool pacing) {
    sim::ReceiverConfig config = *sim::scenarioConfig(name);
    config.pacing = pacing;
    return config;
}

// What one run of the program leaves behind: its output lines, its exit status and its report.
struct CliRun {
    Lines lines;
    int status = -1;
    nlohmann::json report;
};

CliRun runCli(const std::string& address, bool declared, std::vector<std::string> more = {}) {
    // The process number keeps test processes that run side by side from sharing a report.
    const std::string report = std::filesystem::temp_directory_path() / ("quillmate-network-report-" + std::to_string(::getpid()) + ".json");
    std::vector<std::string> arguments = {QUILLMATE_CLI_PATH, "--port", address, "--report", report};
    arguments.insert(arguments.end(), more.begin(), more.end());
    ChildOptions options;
    if (declared) options.environment.push_back(std::string("QUILLMATE_SIMULATED_PORTS=") + address);
    ChildProcess cli(arguments, options);
    CliRun run;
    // The output is read to its end before the wait, so the child cannot get stuck on a full pipe
    // while nobody reads.
    run.lines = cli.readAllLines(60000);
    run.status = cli.wait(10000);
    std::ifstream in(report);
    // With exceptions off, a report that is missing or broken becomes a discarded value instead of
    // a throw; is_object() is then false, which tests check before they look inside.
    run.report = nlohmann::json::parse(in, nullptr, false);
    // Removed after each run, so a later run that writes no report cannot be judged by this one.
    std::filesystem::remove(report);
    return run;
}

class ThroughSer2net : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests below need not ask again.
        if (!Ser2net::available()) GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
    }
};

TEST_F(ThroughSer2net, AWholeReflashIsGreenAndTheBridgeIsReleasedAtTheFarEnd) {
    ServedReceiver receiver(scenario("success", false));
    Ser2net server(receiver.slavePath());
    ASSERT_TRUE(server.ready());
    const CliRun run = runCli(server.address(), true);
    EXPECT_EQ(run.status, 0);
    // The log must equal that of a successful local run, with only the address standing where the
    // port's name would be.
    EXPECT_EQ(run.lines, ns1030aSuccessLog(server.address() + ": []"));
    ASSERT_TRUE(run.report.is_object());
    EXPECT_EQ(run.report["ports"][0]["device"], server.address());
    EXPECT_EQ(run.report["ports"][0]["port"], server.address());
    EXPECT_EQ(run.report["ports"][0]["com"], 0);  // a port on another machine has no number
    EXPECT_EQ(run.report["ports"][0]["ending"], "confirmed");
    // The server goes first and the receiver after it, so the observations are read when nothing
    // more can come in through the network.
    server.stop();
    const sim::Observations& seen = receiver.finish();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(seen.violations.empty()) << seen.violations.front();
    // Every rate of the session reached the device in order, up to the release's 300 bit/s,
    // held long enough to count. Around them ser2net sets up and restores the line for each
    // connection (the readiness probe's too): when the session leaves, it may restore the
    // line before the device has seen the session's last 9600.
    const std::vector<unsigned> session = {9600, 38400, 9600, 300};
    // The four rates must stand next to each other in this order; std::search allows no other rate
    // between them, but any number before and after.
    EXPECT_NE(std::search(seen.ratesSeen.begin(), seen.ratesSeen.end(), session.begin(), session.end()), seen.ratesSeen.end())
        << ::testing::PrintToString(seen.ratesSeen);
    EXPECT_NE(std::find(seen.events.begin(), seen.events.end(), "released"), seen.events.end());
    EXPECT_EQ(seen.bytesAfterRelease, 0);
}

TEST_F(ThroughSer2net, ABootLoaderThatDoesNotAnswerFailsAsOnALocalPortAndReleasesTheBridge) {
    ServedReceiver receiver(scenario("no-rx", false));
    Ser2net server(receiver.slavePath());
    ASSERT_TRUE(server.ready());
    const CliRun run = runCli(server.address(), true);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "RX expected from GPS module"), run.lines.end());
    EXPECT_EQ(run.report["ports"][0]["ending"], "flash-not-started");
    server.stop();
    const sim::Observations& seen = receiver.finish();
    EXPECT_NE(std::find(seen.events.begin(), seen.events.end(), "released"), seen.events.end());
}

TEST_F(ThroughSer2net, AServerThatGoesAwayMidTransferEndsTheSessionAsAnUnplugDoes) {
    ServedReceiver receiver(scenario("success", true));  // at the line's speed: the transfer takes a while
    Ser2net server(receiver.slavePath());
    ASSERT_TRUE(server.ready());
    const std::string address = server.address();
    const std::string report = std::filesystem::temp_directory_path() / ("quillmate-gone-" + std::to_string(::getpid()) + ".json");
    // Started by hand and not through runCli, because the test has to act while the program is
    // still running.
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", address, "--report", report}, {{"QUILLMATE_SIMULATED_PORTS=" + address}});
    bool transferring = false;
    // The flag takes the result of the comparison for each line. It stays false if the output ends
    // or pauses too long before the transfer starts, and the assertion below then stops the test.
    while (auto line = cli.readLine(30000))
        if ((transferring = *line == "Programming Application...")) break;
    ASSERT_TRUE(transferring);
    // Taken away while the application is being written, the moment at which a loss does the most
    // harm.
    server.stop();
    const auto start = std::chrono::steady_clock::now();
    const Lines rest = cli.readAllLines(30000);
    EXPECT_EQ(cli.wait(5000), 1);
    // The time covers the rest of the output and the exit, so a program that sat out a time-out
    // for each remaining block would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "a vanished server must not hold the program";
    EXPECT_NE(std::find(rest.begin(), rest.end(), "Failure to program application"), rest.end())
        << ::testing::PrintToString(rest);
    std::ifstream in(report);
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    std::filesystem::remove(report);
    ASSERT_TRUE(json.is_object());
    // What is known: the connection went, the receiver is where it was, the write was cut.
    EXPECT_EQ(json["ports"][0]["closing"],
              "The connection to the machine that serves the receiver was lost while the new firmware was being "
              "written: the module is left without working firmware, and this program cannot reach a module in that "
              "state: neither running again nor re-plugging the receiver brings it back.");
}

TEST_F(ThroughSer2net, AStandInBuildWritesOnlyWhereTheAddressIsDeclaredSimulated) {
    ServedReceiver receiver(scenario("success", false));
    Ser2net server(receiver.slavePath());
    ASSERT_TRUE(server.ready());
    // The setup is that of the successful reflash; only the declaration is left out, so the
    // refusal can have no other cause.
    const CliRun run = runCli(server.address(), false);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "Stand-in firmware images: this build does not write to a real receiver"),
              run.lines.end());
    EXPECT_EQ(run.report["ports"][0]["ending"], "stand-in-refused");
}

// One connection on a free port of 127.0.0.1, passed on to the server at serverPort only after
// delayMs: a far server slow to answer, whose device is opened late.
class SlowToConnect {
public:
    SlowToConnect(std::uint16_t serverPort, int delayMs) : port_(freeLoopbackPort()) {
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int yes = 1;
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const sockaddr_in self = loopback(port_);
        if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
            ::listen(listener_.get(), 1) != 0)
            return;
        thread_ = std::thread([this, serverPort, delayMs] {
            UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            const sockaddr_in far = loopback(serverPort);
            if (::connect(server.get(), reinterpret_cast<const sockaddr*>(&far), sizeof far) != 0) return;
            pollfd ends[2] = {{client.get(), POLLIN, 0}, {server.get(), POLLIN, 0}};
            char buffer[4096];
            while (!stop_.load() && ::poll(ends, 2, 100) >= 0) {
                for (int from = 0; from < 2; ++from) {
                    if (!(ends[from].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const ssize_t n = ::read(ends[from].fd, buffer, sizeof buffer);
                    if (n <= 0 || ::write(ends[1 - from].fd, buffer, static_cast<std::size_t>(n)) != n) return;
                }
            }
        });
    }
    ~SlowToConnect() {
        stop_.store(true);
        ::shutdown(listener_.get(), SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
    }
    std::string address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    std::uint16_t port_;
    UniqueFd listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// While ser2net serves a receiver to a session it is the device's user: a local open of the
// same pseudo-terminal meanwhile is refused by name and leaves the far re-flash green; named
// both ways in one run, the far session runs and the local path is refused, naming ser2net.
TEST_F(ThroughSer2net, TheDeviceSer2netServesIsRefusedLocallyByNameDuringAReflashAndInTheSameRun) {
    ServedReceiver receiver(scenario("success", false));
    Ser2net server(receiver.slavePath());
    ASSERT_TRUE(server.ready());
    const std::string address = server.address(), slave = receiver.slavePath();
    const std::string held = slave + ": busy, held by ser2net (pid " + std::to_string(server.pid()) + ")";
    ChildOptions withStderr;
    withStderr.stderrToo = true;
    {
        ChildProcess far({QUILLMATE_CLI_PATH, "--port", address}, {{"QUILLMATE_SIMULATED_PORTS=" + address}});
        Lines farLines;
        while (auto line = far.readLine(30000)) {
            farLines.push_back(*line);
            if (*line == "Detecting GPS module...") break;
        }
        ASSERT_FALSE(farLines.empty());
        ASSERT_EQ(farLines.back(), "Detecting GPS module...");
        ChildProcess local({QUILLMATE_CLI_PATH, "--port", slave, "--identify"}, withStderr);
        const Lines localLines = local.readAllLines(15000);
        EXPECT_EQ(local.wait(5000), 1);
        EXPECT_NE(std::find(localLines.begin(), localLines.end(), "quillmate-cli: " + held), localLines.end())
            << ::testing::PrintToString(localLines);
        const Lines rest = far.readAllLines(60000);
        farLines.insert(farLines.end(), rest.begin(), rest.end());
        EXPECT_EQ(far.wait(5000), 0);
        EXPECT_EQ(farLines, ns1030aSuccessLog(address + ": []"));
    }
    // The far server is slow to answer, so the local path would open first if it did not wait
    // for the run's far ports.
    SlowToConnect slow(server.port(), 500);
    ChildProcess both({QUILLMATE_CLI_PATH, "--identify", "--port", slave, "--port", slow.address()}, withStderr);
    const Lines lines = both.readAllLines(30000);
    EXPECT_EQ(both.wait(5000), 1);
    const auto com = comNumberOfDevice(slave);
    ASSERT_TRUE(com.has_value());
    const std::string local = "COM" + std::to_string(*com);
    for (const std::string& expected : {"quillmate-cli: [" + local + "] " + held, "  " + slow.address() + "  ok  identified",
                                        "  " + local + "  FAILED  port-not-opened"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << ::testing::PrintToString(lines);
}

// The offending address is the second entry of the list, behind a valid local path, so every entry
// has to be checked. Status 2 sets this refusal apart from a session that ran and failed, which
// ends with 1.
TEST(NetworkPort, AnAddressOffTheLoopbackMayNotBeDeclaredSimulated) {
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", "rfc2217://10.0.0.5:3377"},
                     {{"QUILLMATE_SIMULATED_PORTS=/dev/pts/0:rfc2217://10.0.0.5:3377"}});
    cli.readAllLines(10000);
    EXPECT_EQ(cli.wait(5000), 2);
}

// However the loopback address is written, it may be declared: the session goes on to the
// port (where nothing listens here) instead of a usage error.
TEST(NetworkPort, ALoopbackAddressHoweverWrittenMayBeDeclaredSimulated) {
    for (const char* address : {"rfc2217://127.1:1", "rfc2217://localhost:1", "rfc2217://[::ffff:127.0.0.1]:1",
                                "rfc2217://2130706433:1"}) {
        ChildProcess cli({QUILLMATE_CLI_PATH, "--port", address},
                         {.environment = {std::string("QUILLMATE_SIMULATED_PORTS=") + address}, .stderrToo = true});
        const auto lines = cli.readAllLines(10000);
        EXPECT_EQ(cli.wait(5000), 1) << address;
        for (const std::string& line : lines) EXPECT_EQ(line.find("loopback"), std::string::npos) << line;
    }
}

// A socket listening on a free port of 127.0.0.1, with at most backlog connections waiting.
UniqueFd listenOnLoopback(int backlog, sockaddr_in& address) {
    // Close-on-exec keeps the listening socket out of the programs the tests start; an inherited
    // copy would hold the port open after the test has closed its own.
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Zeroing leaves the port number at 0, which asks the kernel for a free one. getsockname then
    // writes the chosen number into address for the caller.
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket.get(), backlog);
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return socket;
}

// A port of 127.0.0.1 played by a thread, as a hostile server would: it takes one client at
// a time, reads whatever it sends, and floods it without pause (after agreeing to RFC 2217
// as ser2net does, or without a word of telnet), or says nothing at all (but, for
// refusesBinary, that it takes COM-PORT-OPTION and not 8-bit transfer).
class HostileServer {
public:
    enum class Kind { silent, flood, agreeThenFlood, refusesBinary };
    // The socket listens and the port number is known before the thread starts, so a client may
    // connect as soon as the constructor returns.
    explicit HostileServer(Kind kind) : kind_(kind) {
        sockaddr_in address{};
        socket_ = listenOnLoopback(4, address);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Each poll of the thread lasts at most 50 ms, so it sees the flag soon and the join is short.
    // The socket is a member and closes only after that.
    ~HostileServer() {
        stop_.store(true);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    std::string address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

private:
    void serve() {
        const std::vector<std::uint8_t> agreement = {255, 253, 0, 255, 251, 0, 255, 253, 3, 255, 251, 3, 255, 253, 44};
        const std::vector<std::uint8_t> binaryRefused = {255, 253, 44, 255, 254, 0, 255, 252, 0};
        const std::vector<std::uint8_t> flood(65536, 'x');
        const bool floods = kind_ == Kind::flood || kind_ == Kind::agreeThenFlood;
        while (!stop_.load()) {
            pollfd waiting{socket_.get(), POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const UniqueFd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (kind_ == Kind::agreeThenFlood) ::send(client.get(), agreement.data(), agreement.size(), MSG_NOSIGNAL);
            if (kind_ == Kind::refusesBinary) ::send(client.get(), binaryRefused.data(), binaryRefused.size(), MSG_NOSIGNAL);
            while (!stop_.load()) {
                pollfd ready{client.get(), static_cast<short>(POLLIN | (floods ? POLLOUT : 0)), 0};
                ::poll(&ready, 1, 50);
                std::uint8_t chunk[4096];
                if ((ready.revents & POLLIN) && ::recv(client.get(), chunk, sizeof chunk, MSG_DONTWAIT) <= 0) break;
                if ((ready.revents & POLLOUT) && ::send(client.get(), flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                    errno != EAGAIN)
                    break;
                if (ready.revents & (POLLHUP | POLLERR)) break;
            }
        }
    }

    Kind kind_;
    UniqueFd socket_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(NetworkPort, EachWayAnOpenFailsSaysWhySoonAndOpensNothing) {
    const HostileServer silent(HostileServer::Kind::silent);
    const HostileServer eightBitRefused(HostileServer::Kind::refusesBinary);
    struct Row {
        NetworkAddress address;
        std::string reason;
    };
    for (const Row& row : {
             Row{{"no-such-host.invalid", 3377}, "cannot find the host no-such-host.invalid"},
             Row{{"127.0.0.1", freeLoopbackPort()}, "refused the connection"},
             Row{{"127.0.0.1", silent.port()}, "does not speak RFC 2217"},
             Row{{"127.0.0.1", eightBitRefused.port()}, "does not agree to 8-bit transfer both ways"},
         }) {
        NetworkSerialPort port(row.address, false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(port.open(0, SerialPort::kQueueSize, SerialPort::kQueueSize), SerialPort::kCannotOpen);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << row.address.text();
        EXPECT_NE(port.openProblem().find(row.reason), std::string::npos) << port.openProblem();
        EXPECT_NE(port.openProblem().find(row.address.text()), std::string::npos) << port.openProblem();
        EXPECT_EQ(port.bytesWaiting(), SerialPort::kNotOpen);
    }
}

// A server whose queue of connections is full takes no more: the kernel drops their SYNs, and
// a connect to it waits.
class UntakenServer {
public:
    UntakenServer() {
        sockaddr_in address{};
        // A backlog of 0 keeps the kernel's queue as short as it can be, so a few connections are
        // enough to fill it.
        listener_ = listenOnLoopback(0, address);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {  // never accepted
            // Non-blocking, because the connects that find the queue full would otherwise hold the
            // constructor itself.
            queued_.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            ::connect(queued_.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    NetworkAddress address() const { return {"127.0.0.1", port_}; }

private:
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    // Kept open for the life of the object: closing them could make room in the queue.
    std::vector<UniqueFd> queued_;
};

// The user's quit ends that wait, not the connect's time-out; and the session then ends as
// stopped, not as a port that could not be opened.
TEST(NetworkPort, AQuitEndsAnOpenWhoseConnectionIsNotTakenAndTheSessionIsStopped) {
    const UntakenServer server;
    int looks = 0;
    // Asked again and again during the connect, the callback says no three times and yes from the
    // fourth look on, so the quit arrives in the middle of the wait.
    NetworkSerialPort port(server.address(), false, [&] { return ++looks > 3; });
    EXPECT_EQ(port.open(-1, SerialPort::kQueueSize, SerialPort::kQueueSize), SerialPort::kCannotOpen);
    EXPECT_EQ(port.openProblem(), port.boundAddress() + ": stopped by the user while the server was being reached");
    EXPECT_EQ(port.bytesWaiting(), SerialPort::kNotOpen);

    // The same wait once more in the whole program, with a real SIGINT in place of the callback.
    const std::string report = std::filesystem::temp_directory_path() / ("quillmate-untaken-" + std::to_string(::getpid()) + ".json");
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", server.address().text(), "--identify", "--report", report});
    // Time for the program to start and get as far as the connect; a signal that came earlier
    // would test something else.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cli.signal(SIGINT);
    const Lines lines = cli.readAllLines(10000);
    // 130 is the shell's convention for an end by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(cli.wait(2000), 130);
    EXPECT_EQ(lines, (Lines{"VCP found on " + server.address().text() + ": []", "Stopped by the user"}));
    std::ifstream in(report);
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    std::filesystem::remove(report);
    ASSERT_TRUE(json.is_object());
    // The interrupted connect must not be reported as a port that failed to open, although open()
    // returns the same code for both.
    EXPECT_EQ(json["ports"][0]["ending"], "stopped");
    EXPECT_EQ(json["ports"][0]["closing"], "Interrupted by the user: nothing was written; run again.");
}

// The most memory the process has held so far, in kB (VmHWM).
long peakMemoryKb(pid_t pid) {
    // stol skips the blanks after the label and stops at the unit, so "VmHWM:   18432 kB" gives
    // 18432. A process that is gone, or a status without that line, gives -1.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

TEST(NetworkPort, AHostileServerIsSurvivedInBoundedTimeAndMemoryAndOneCtrlCEndsIt) {
    using Kind = HostileServer::Kind;
    struct Row {
        const char* what;
        Kind kind;
        int quitAfterMs;      // while the session is busy with it
        int endsOnItsOwnMs;   // 0: only the quit ends it
    };
    for (const Row& row : {
             Row{"a server that accepts and says nothing", Kind::silent, 500, 4000},
             Row{"a flood without a word of telnet", Kind::flood, 500, 4000},
             Row{"a flood after agreeing to everything", Kind::agreeThenFlood, 3000, 0},
         }) {
        // Each server is met twice, once with a quit and once left alone, except the one that ends
        // only on a quit: five runs in all.
        for (const bool quit : {true, false}) {
            if (!quit && row.endsOnItsOwnMs == 0) continue;
            HostileServer server(row.kind);
            ChildProcess cli({QUILLMATE_CLI_PATH, "--port", server.address(), "--identify"});
            std::this_thread::sleep_for(std::chrono::milliseconds(quit ? row.quitAfterMs : 0));
            // Taken while the program is still running; the figure from its resource usage is
            // added once it has ended, and the larger one counts.
            long peakKb = peakMemoryKb(cli.pid());
            if (quit) cli.signal(SIGINT);
            // After the quit the program has one second; left alone it has the row's own limit.
            const int status = cli.wait(quit ? 1000 : row.endsOnItsOwnMs);
            EXPECT_EQ(status, quit ? 130 : 1) << row.what << (quit ? ": one Ctrl-C must end it within a second" : "");
            // A negative status means that the program did not end in time, so there is no final
            // usage to judge.
            if (status < 0) continue;  // killed when it goes out of scope
            // On Linux ru_maxrss is in kB like VmHWM, so the two can be compared directly; a -1
            // from above simply loses.
            peakKb = std::max<long>(peakKb, cli.usage().ru_maxrss);
            // 20480 kB for the whole program, so a flood that was stored instead of bounded would
            // soon go over it.
            EXPECT_LT(peakKb, 20 * 1024) << row.what;
        }
    }
}

// The network port through ser2net to a pseudo-terminal whose far end the test holds.
struct NetworkThroughSer2net {
    static constexpr std::string_view kName = "the network port through ser2net";
    UniqueFd master;
    std::string slavePath;
    std::unique_ptr<Ser2net> server;
    std::unique_ptr<NetworkSerialPort> network;
    NetworkThroughSer2net() {
        int m = -1, s = -1;
        char name[64] = {};
        if (Ser2net::available() && openpty(&m, &s, name, nullptr, nullptr) == 0) {
            master.reset(m);
            ::close(s);
            slavePath = name;
            server = std::make_unique<Ser2net>(slavePath);
        }
        network = std::make_unique<NetworkSerialPort>(NetworkAddress{"127.0.0.1", server ? server->port() : freeLoopbackPort()}, false);
    }
    SerialPort& port() { return *network; }
    int openIndex() const { return server && server->ready() ? 0 : -1; }
    bool hasRawPeer() const { return true; }
    std::string noRawPeerReason() const { return {}; }
    void peerSends(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::write(master.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<std::uint8_t> peerTakes(std::size_t count) { return readFromMaster(master.get(), count, std::chrono::seconds(5)); }
};

}  // namespace

// Runs the shared port contract on the network port, so it is held to the same tests as the other
// ports that instantiate the suite.
INSTANTIATE_TYPED_TEST_SUITE_P(Network, PortContract, ::testing::Types<NetworkThroughSer2net>, PortContractNames);

}  // namespace quillmate::testing
