// The write's hold on Linux, against a login manager: a private system bus of the test's own
// (dbus-daemon) with python3-dbusmock's logind in place of systemd-logind. The login
// manager's list of inhibitors is read with busctl at each moment of a session, and after a
// program holding it was killed mid-write. On the same bus: --check's word on the hold, and
// ModemManager found by its name. Skipped, saying why, where those are missing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "link/discovery/linux/neighbours.h"
#include "os/linux/system_bus.h"
#include "runtime/shared_write_hold.h"
#include "support/fake_neighbour_tree.h"
#include "support/simulated_session.h"
#include "support/write_hold_moments.h"

extern char** environ;

namespace quillmate {
namespace {

using testing::Moments;
using testing::MomentLog;
using testing::MomentPort;
using testing::SimulatedSession;
using Inhibitor = std::array<std::string, 4>;  // what, who, why, mode

constexpr const char* kWhat = "sleep:shutdown:idle:handle-lid-switch:handle-power-key:handle-suspend-key:handle-hibernate-key";
const Inhibitor kOurs{kWhat, "Quillmate", "Writing the GPS module's firmware", "block"};

// Runs a shell command; its exit status and what it printed.
std::pair<int, std::string> shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, out};
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A system bus of the test's own, and the mock login manager on it; DBUS_SYSTEM_BUS_ADDRESS
// points at it for the test's process and its children.
class PrivateLoginManager : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = whatIsMissing(); !missing.empty()) GTEST_SKIP() << missing;
        folder_ = std::filesystem::temp_directory_path() / ("quillmate-logind-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        address_ = "unix:path=" + (folder_ / "system_bus").string();
        std::ofstream(folder_ / "bus.conf")
            << "<busconfig><type>system</type><listen>" << address_ << "</listen><auth>EXTERNAL</auth>"
            // Without the eavesdrop allowances this bus answers no call at all.
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            << "<allow own=\"*\"/><allow user=\"*\"/>"
            << "</policy></busconfig>\n";
        const auto [status, pid] = shell("dbus-daemon --config-file=" + (folder_ / "bus.conf").string() + " --fork --print-pid");
        ASSERT_EQ(status, 0) << "dbus-daemon did not start";
        busPid_ = std::stoi(pid);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        mockPid_ = spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"});
        ASSERT_GT(mockPid_, 0);
        for (int tries = 0; tries < 200 && !inhibitors(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(inhibitors()) << "the mock login manager did not come up on " << address_;
    }
    void TearDown() override {
        if (mockPid_ > 0) {
            kill(mockPid_, SIGTERM);
            waitpid(mockPid_, nullptr, 0);
        }
        // The bus removes its socket as it ends: its folder goes after that.
        const std::filesystem::path socket = folder_ / "system_bus";
        if (busPid_ > 0 && kill(busPid_, SIGTERM) == 0)
            for (int tries = 0; tries < 200 && std::filesystem::exists(socket); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    // The login manager's inhibitors as busctl reads them; nothing when it does not answer.
    std::optional<std::vector<Inhibitor>> inhibitors() const {
        const auto [status, out] = shell("busctl --address=" + address_ +
                                         " --json=short call org.freedesktop.login1 /org/freedesktop/login1 "
                                         "org.freedesktop.login1.Manager ListInhibitors 2>/dev/null");
        if (status != 0) return std::nullopt;
        std::vector<Inhibitor> list;
        const nlohmann::json reply = nlohmann::json::parse(out, nullptr, false);
        if (!reply.is_object() || !reply["data"].is_array() || !reply["data"][0].is_array()) {
            ADD_FAILURE() << "busctl said: " << out;
            return std::nullopt;
        }
        for (const auto& entry : reply["data"][0])
            list.push_back({entry[0].get<std::string>(), entry[1].get<std::string>(), entry[2].get<std::string>(),
                            entry[3].get<std::string>()});
        return list;
    }
    // Held: exactly our entry is listed (the login manager lets go of it as the descriptor closes).
    bool held() const {
        const auto list = inhibitors();
        if (!list || list->size() > 1) ADD_FAILURE() << "the login manager's list cannot be read or holds more than ours";
        if (list && list->size() == 1) {
            EXPECT_EQ(list->front(), kOurs);
        }
        return list && list->size() == 1;
    }

    // The login manager leaves the bus; the bus itself stays.
    void stopLoginManager() {
        kill(mockPid_, SIGTERM);
        waitpid(mockPid_, nullptr, 0);
        mockPid_ = -1;
    }

    std::filesystem::path folder_;
    std::string address_;

private:
    static std::string whatIsMissing() {
        if (shell("command -v dbus-daemon >/dev/null && command -v busctl >/dev/null").first != 0)
            return "dbus-daemon or busctl is missing (Debian packages dbus, systemd)";
        if (shell("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null").first != 0)
            return "python3-dbusmock is missing";
        return {};
    }
    pid_t busPid_ = -1;
    pid_t mockPid_ = -1;
};

// A session in virtual time whose log and port read the login manager at each moment.
struct ProbedSession {
    ProbedSession(WriteHold& hold, std::function<bool()> held) : log(moments, held), port(s.port, moments, held) {
        context.writeHold = &hold;
    }
    struct ForceWhen final : EventPump {
        std::function<bool()> now = [] { return false; };
        bool asked = false;
        QuitLevel pumpEvents() override { return (asked = asked || now()) ? QuitLevel::force : QuitLevel::none; }
    };
    Moments moments;
    SimulatedSession s;
    ForceWhen quit;
    MomentLog log;
    MomentPort port;
    SessionContext context{{port, s.clock, quit, log, s.progress, s.selector, s.map}};
};

TEST_F(PrivateLoginManager, ListsTheInhibitorExactlyWhileTheFirmwareIsWritten) {
    const std::unique_ptr<WriteHold> system = makeSystemWriteHold();
    ProbedSession session(*system, [this] { return held(); });
    EXPECT_EQ(runSession(session.context, SessionGoal::reflash).ending, Ending::confirmed);
    const std::pair<const char*, bool> moments[] = {
        {"Nemerix GPS module with firmware 4.0.13_PROD detected", false},
        {"write entry", true},           {"write almanac header", true},
        {"Bytes to program: 4096", true}, {"Bytes to program: 428072", true},
        {"write EX", true},              {"GPS module reported programming ok", true},
    };
    for (const auto& [moment, expected] : moments) {
        SCOPED_TRACE(moment);
        EXPECT_EQ(session.moments.heldAt(moment), expected);
    }
    EXPECT_FALSE(session.moments.heldAfter("GPS module reported programming ok"));
    EXPECT_TRUE(session.log.notices.empty());
    EXPECT_EQ(inhibitors()->size(), 0u);
}

TEST_F(PrivateLoginManager, AForcedStopLetsGoOnceTheLineHasRunDry) {
    const std::unique_ptr<WriteHold> system = makeSystemWriteHold();
    ProbedSession session(*system, [this] { return held(); });
    session.quit.now = [&] { return session.moments.reached("Bytes to program: 428072"); };
    EXPECT_TRUE(runSession(session.context, SessionGoal::reflash).forcedStop);
    EXPECT_TRUE(session.moments.heldAt("discard"));
    EXPECT_TRUE(session.moments.heldAt("drain"));
    EXPECT_EQ(inhibitors()->size(), 0u);
}

// The descriptor dies with the program: a write cut by SIGKILL leaves no inhibitor behind.
TEST_F(PrivateLoginManager, AKilledProgramLeavesNoInhibitor) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t cli = fork();
    ASSERT_GE(cli, 0);
    if (cli == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execl(QUILLMATE_CLI, QUILLMATE_CLI, "--simulate", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    std::array<char, 512> line{};
    bool inTheAlmanac = false;
    while (!inTheAlmanac && std::fgets(line.data(), line.size(), lines))
        inTheAlmanac = std::string(line.data()) == "Bytes to program: 4096\n";
    EXPECT_TRUE(inTheAlmanac);
    EXPECT_TRUE(held());
    kill(cli, SIGKILL);
    waitpid(cli, nullptr, 0);
    std::fclose(lines);
    EXPECT_EQ(inhibitors()->size(), 0u);
}

// A system bus with no login manager on it is told as none answering, not as a refusal.
TEST_F(PrivateLoginManager, ABusWithoutALoginManagerIsNoneAnswering) {
    stopLoginManager();
    const std::unique_ptr<WriteHold> system = makeSystemWriteHold();
    const std::optional<std::string> whyNot = system->take();
    ASSERT_TRUE(whyNot);
    EXPECT_TRUE(whyNot->starts_with("no login manager answers: ")) << *whyNot;
    system->release();
}

// A socket where the system bus should be that takes connections and never answers: a hung
// bus daemon.
class MuteBus {
public:
    MuteBus() : path_(::testing::TempDir() + "quillmate-mute-bus-" + std::to_string(getpid())) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        unlink(path_.c_str());
        listening_ = listener_ >= 0 && bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     listen(listener_, 4) == 0;  // connections complete in the backlog, unanswered
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path_).c_str(), 1);
    }
    ~MuteBus() {
        if (listener_ >= 0) close(listener_);
        unlink(path_.c_str());
    }
    bool listening() const { return listening_; }

private:
    std::string path_;
    int listener_ = -1;
    bool listening_ = false;
};

// A bus that takes the connection and never answers (a hung daemon) is none answering, told
// within the hold's own limit rather than after sd-bus's 90 s: the receiver waits meanwhile.
TEST(NoLoginManager, ABusThatNeverAnswersIsNoneAnsweringSoon) {
    const MuteBus bus;
    ASSERT_TRUE(bus.listening());
    const auto started = std::chrono::steady_clock::now();
    const std::unique_ptr<WriteHold> system = makeSystemWriteHold();
    const std::optional<std::string> whyNot = system->take();
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(whyNot);
    EXPECT_EQ(*whyNot, "no login manager answers: the system bus does not answer");
    EXPECT_LT(waited, std::chrono::seconds(10));
    system->release();
}

// No login manager at the address: the sessions go on green, and the notice comes once.
TEST(NoLoginManager, TheSessionsGoOnAndSayItOnce) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quillmate-test/system_bus", 1);
    const std::unique_ptr<WriteHold> system = makeSystemWriteHold();
    SharedWriteHold shared(*system);
    std::vector<std::string> notices;
    for (int run = 0; run < 2; ++run) {
        ProbedSession session(shared, [] { return false; });
        EXPECT_EQ(runSession(session.context, SessionGoal::reflash).ending, Ending::confirmed);
        notices.insert(notices.end(), session.log.notices.begin(), session.log.notices.end());
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("The computer is not kept awake during the write (no login manager answers: the "
                                       "system bus cannot be reached (No such file or directory)): keep it awake and "
                                       "on power for about "))
        << notices[0];
}

// --check takes the hold and lets go of it at once: a login manager that answers is no
// finding; one that refuses, or none on the bus, is, since the computer could then sleep or
// shut down mid-write.
TEST_F(PrivateLoginManager, CheckSaysWhenTheWriteCannotBeHeld) {
    const std::string check = std::string(QUILLMATE_CLI) + " --check 2>&1";
    const auto heldLine = [](const std::string& out) {
        const std::size_t at = out.find("system: the computer is not kept awake during the write (");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_EQ(heldLine(shell(check).second), "");
    // The login manager says no, as it does to a user outside an active session.
    ASSERT_EQ(shell("busctl --address=" + address_ +
                    " call org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.DBus.Mock AddMethod sssss "
                    "org.freedesktop.login1.Manager Inhibit ssss h \"raise dbus.exceptions.DBusException('Access denied', "
                    "name='org.freedesktop.DBus.Error.AccessDenied')\"")
                  .first,
              0);
    const auto [refusedStatus, refused] = shell(check);
    EXPECT_EQ(refusedStatus, 1);
    EXPECT_EQ(heldLine(refused),
              "system: the computer is not kept awake during the write (the login manager refused: Access denied): it could "
              "sleep or shut down mid-write and leave the module without firmware; keep it awake and on power through the "
              "re-flash");
    stopLoginManager();
    const auto [noneStatus, none] = shell(check);
    EXPECT_EQ(noneStatus, 1);
    EXPECT_TRUE(heldLine(none).starts_with("system: the computer is not kept awake during the write (no login manager "
                                           "answers: "))
        << none;
}

// ModemManager found by the name it owns on the system bus, where /proc shows it not (a
// sandbox's /proc holds only the sandbox's programs).
TEST_F(PrivateLoginManager, ModemManagerIsFoundByItsBusName) {
    std::string problem;
    EXPECT_EQ(ownedOnSystemBus(kModemManagerBusName, kSystemBusLimit, problem), std::optional<bool>(false)) << problem;
    testing::FakeTree tree;
    tree.tty("ttyACM1", "1-1:1.2", "166:1");  // two AT ports: its filter would probe it
    tree.roots.modemManagerOnBus = systemNeighbourRoots().modemManagerOnBus;
    EXPECT_TRUE(receiverFindings("/dev/ttyACM0", tree.roots).empty());
    const pid_t modemManager = spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", kModemManagerBusName,
                                      "/org/freedesktop/ModemManager1", kModemManagerBusName});
    ASSERT_GT(modemManager, 0);
    std::optional<bool> owned;
    for (int tries = 0; tries < 200 && owned != true; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        owned = ownedOnSystemBus(kModemManagerBusName, kSystemBusLimit, problem);
    }
    EXPECT_EQ(owned, std::optional<bool>(true)) << problem;
    const std::vector<PathFinding> findings = receiverFindings("/dev/ttyACM0", tree.roots);
    kill(modemManager, SIGTERM);
    waitpid(modemManager, nullptr, 0);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].text.starts_with("ModemManager would probe it with AT commands")) << findings[0].text;
    EXPECT_TRUE(findings[0].unsafe);
}

// A system bus that cannot be reached, or does not answer, tells nothing of ModemManager: not
// known, within the bus's limit.
TEST(NoLoginManager, ABusThatCannotBeAskedLeavesModemManagerUnknown) {
    std::string problem;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quillmate-test/system_bus", 1);
    EXPECT_EQ(ownedOnSystemBus(kModemManagerBusName, kSystemBusLimit, problem), std::nullopt);
    EXPECT_EQ(problem, "the system bus cannot be reached (No such file or directory)");
    const MuteBus bus;
    ASSERT_TRUE(bus.listening());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ownedOnSystemBus(kModemManagerBusName, kSystemBusLimit, problem), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(problem, "the system bus does not answer");
}

}  // namespace
}  // namespace quillmate
