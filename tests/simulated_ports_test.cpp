// Which ports count as a simulated receiver, on fake /proc trees and real symlinks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pty.h>
#include <unistd.h>

#include "link/discovery/simulated_ports.h"

namespace quillmate {
namespace {

namespace fs = std::filesystem;

// A scratch directory that lives as long as the object. The process number keeps parallel test
// processes apart, but two objects alive at once in one process would share the same path, so each
// test holds one at a time.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("quillmate-simports-" + std::to_string(getpid()));
    TempDir() {
        // Clears what an aborted run with the same process number may have left behind.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // remove_all deletes symlinks themselves and does not follow them, so the links to /dev/null
    // and /dev/ptmx made below leave their targets untouched.
    ~TempDir() { fs::remove_all(path); }
};

// A process in the fake tree: its program and the pseudo-terminal masters it holds.
void addProcess(const fs::path& proc, int pid, const std::string& program, const std::vector<int>& masters,
                const std::string& ptmxPath = "/dev/ptmx") {
    // Builds the parts of /proc/<pid> that a search for a pseudo-terminal's holder can read: exe
    // for the program, fd for the open files and fdinfo for their details.
    const fs::path dir = proc / std::to_string(pid);
    fs::create_directories(dir / "fd");
    fs::create_directories(dir / "fdinfo");
    // The link's target need not exist; its text is what matters, which is how a row can carry the
    // " (deleted)" that Linux appends when a running program's file was replaced.
    fs::create_symlink(program, dir / "exe");
    // An ordinary descriptor without a tty-index line, so the search also meets files that are no
    // terminal master.
    fs::create_symlink("/dev/null", dir / "fd" / "0");
    std::ofstream(dir / "fdinfo" / "0") << "pos:\t0\nflags:\t02\n";
    int fd = 3;
    for (int index : masters) {
        fs::create_symlink(ptmxPath, dir / "fd" / std::to_string(fd));
        // tty-index is the N of /dev/pts/N: masters {4} gives descriptor 3 with tty-index 4, the
        // master of /dev/pts/4.
        std::ofstream(dir / "fdinfo" / std::to_string(fd)) << "pos:\t0\nflags:\t02100002\nmnt_id:\t23\ntty-index:\t" << index << "\n";
        ++fd;
    }
}

TEST(SimulatedPorts, APseudoTerminalCountsOnlyWhenQuillmateSimAloneHoldsItsMaster) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, std::string, std::vector<int>>> processes;
        std::string device;
        bool expected;
    };
    // The last row gives the simulator index 0 and asks about /dev/ttyUSB0, so matching on the
    // trailing number alone would wrongly say yes.
    const std::vector<Case> cases = {
        {"held_by_the_simulator", {{10, "/usr/bin/quillmate-sim", {4}}}, "/dev/pts/4", true},
        {"simulator_rebuilt_while_running", {{10, "/build/sim/quillmate-sim (deleted)", {4}}}, "/dev/pts/4", true},
        {"held_by_a_relay", {{11, "/usr/bin/socat", {4}}}, "/dev/pts/4", false},
        {"simulator_and_a_relay_both_hold_it",
         {{10, "/usr/bin/quillmate-sim", {4}}, {11, "/usr/bin/socat", {4}}}, "/dev/pts/4", false},
        {"simulator_holds_another_one", {{10, "/usr/bin/quillmate-sim", {5}}, {11, "/usr/bin/ser2net", {4}}}, "/dev/pts/4",
         false},
        {"nobody_holds_it", {{10, "/usr/bin/quillmate-sim", {5}}}, "/dev/pts/4", false},
        {"a_program_merely_named_like_it", {{10, "/usr/bin/quillmate-simulator", {4}}}, "/dev/pts/4", false},
        {"not_a_pseudo_terminal", {{10, "/usr/bin/quillmate-sim", {0}}}, "/dev/ttyUSB0", false},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case, so that no process of an earlier row is still found holding
        // the master.
        TempDir proc;
        fs::create_directories(proc.path / "self");  // not a process number: skipped
        for (const auto& [pid, program, masters] : c.processes) addProcess(proc.path, pid, program, masters);
        EXPECT_EQ(playedBySimulator(c.device, proc.path), c.expected) << c.name;
    }
    TempDir proc;  // inside a container the master is /dev/pts/ptmx
    addProcess(proc.path, 12, "/opt/quillmate-sim", {7}, "/dev/pts/ptmx");
    EXPECT_TRUE(playedBySimulator("/dev/pts/7", proc.path));
}

TEST(SimulatedPorts, TheDeclaredListIsMatchedAfterSymlinksAreResolved) {
    TempDir dir;
    const fs::path device = dir.path / "ttyFAKE0";
    // A plain file will do here, because this test is about comparing resolved paths and not about
    // the kind of device.
    std::ofstream(device) << "";
    fs::create_symlink(device, dir.path / "receiver-link");
    const std::string real = fs::canonical(device).string();
    const std::string link = (dir.path / "receiver-link").string();
    struct Case {
        std::string port, list;
        bool expected;
    };
    // Either side may be the link. The list is split at colons, empty entries match nothing, and
    // an entry that is merely longer than the port's path is no match.
    for (const Case& c : {Case{real, real, true}, Case{link, real, true}, Case{real, link, true},
                          Case{real, "/dev/null:" + link + ":", true}, Case{real, "::", false}, Case{real, "", false},
                          Case{real, "/dev/null", false}, Case{real, real + "x", false}})
        EXPECT_EQ(namedInSimulatedPorts(c.port, c.list), c.expected) << c.port << " in '" << c.list << "'";
}

TEST(SimulatedPorts, OnlyPseudoTerminalsMayBeDeclared) {
    int master = -1, slave = -1;
    char name[64] = {};
    // A real pair is needed; openpty writes the slave's path into name. Both ends stay open
    // through the loop so that the path keeps existing.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    TempDir dir;
    const std::string file = (dir.path / "not-a-device").string();
    std::ofstream(file) << "";
    struct Case {
        std::string list;
        std::string refused;  // the entry the problem names; empty: accepted
    };
    // Empty entries are accepted, and in a mixed list the problem names the offending entry, not
    // the whole list. /dev/pts/9999 has the right form but is expected not to exist, so the form
    // alone is not enough.
    for (const Case& c : {Case{"", ""}, Case{name, ""}, Case{std::string(name) + "::", ""},
                          Case{"/dev/ttyACM0", "/dev/ttyACM0"}, Case{std::string(name) + ":/dev/ttyS0", "/dev/ttyS0"},
                          Case{"/dev/pts/9999", "/dev/pts/9999"}, Case{file, file}, Case{"/dev/null", "/dev/null"}}) {
        setenv(kSimulatedPortsVariable, c.list.c_str(), 1);
        const std::string problem = simulatedPortsProblem();
        if (c.refused.empty()) {
            EXPECT_EQ(problem, "") << c.list;
        } else {
            EXPECT_EQ(problem, std::string(kSimulatedPortsVariable) + " names " + c.refused +
                                   ", which is not a pseudo-terminal: only a simulated receiver may be declared");
        }
    }
    // The environment belongs to the whole process, so a leftover value would reach tests that run
    // later.
    unsetenv(kSimulatedPortsVariable);
    close(master);
    close(slave);
}

// A declared symlink is read again at every open: what it leads to then decides, and only a
// pseudo-terminal can be a simulated receiver.
TEST(SimulatedPorts, ADeclaredSymlinkRepointedSinceTheStartIsRefusedAtOpenUnlessItLeadsToAPseudoTerminal) {
    int masterA = -1, slaveA = -1, masterB = -1, slaveB = -1;
    char ptyA[64] = {}, ptyB[64] = {};
    ASSERT_EQ(openpty(&masterA, &slaveA, ptyA, nullptr, nullptr), 0);
    ASSERT_EQ(openpty(&masterB, &slaveB, ptyB, nullptr, nullptr), 0);
    TempDir dir;
    const std::string plainFile = (dir.path / "ttyACM0").string();  // a receiver's name, not a terminal
    std::ofstream(plainFile) << "";
    const fs::path link = dir.path / "simulated-receiver";
    struct Case {
        std::string atStart, atOpen;
        bool acceptedAtStart, simulatedAtOpen;
    };
    // The two verdicts are independent: a link that was fine at the start is refused once it leads
    // elsewhere, and in the last row one refused at the start counts at open because it then leads
    // to a pseudo-terminal.
    for (const Case& c : {Case{ptyA, ptyA, true, true}, Case{ptyA, ptyB, true, true}, Case{ptyA, "/dev/null", true, false},
                          Case{ptyA, plainFile, true, false}, Case{ptyA, "/dev/tty", true, false},
                          Case{"/dev/null", "/dev/null", false, false}, Case{plainFile, ptyA, false, true}}) {
        const std::string row = c.atStart + " then " + c.atOpen;
        // Removes the link and not its target. On the first pass there is none, which fs::remove
        // tolerates, while create_symlink would throw if the old one were still there.
        fs::remove(link);
        fs::create_symlink(c.atStart, link);
        // The variable holds the link's own path, so repointing the link changes what is declared
        // without touching the environment.
        setenv(kSimulatedPortsVariable, link.c_str(), 1);
        EXPECT_EQ(simulatedPortsProblem().empty(), c.acceptedAtStart) << row;
        fs::remove(link);
        fs::create_symlink(c.atOpen, link);
        // The port opens the device its COM number names, which is where the link leads now.
        EXPECT_EQ(leadsToSimulatedReceiver(fs::canonical(link).string()), c.simulatedAtOpen) << row;
        // Asking by the link's own path must give the same answer as asking by the device it
        // resolves to.
        EXPECT_EQ(leadsToSimulatedReceiver(link.string()), c.simulatedAtOpen) << row;
    }
    unsetenv(kSimulatedPortsVariable);
    for (int fd : {masterA, slaveA, masterB, slaveB}) close(fd);
}

}  // namespace
}  // namespace quillmate
