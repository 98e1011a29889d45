// The command line's own parts: options, the terminal's status line and the port listing on
// a fake system tree.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/host_services.h"
#include "cli/port_list_text.h"
#include "cli/port_session.h"
#include "cli/report.h"
#include "link/discovery/linux/port_list.h"
#include "frontend/output_files.h"
#include "frontend/port_forms_help.h"
#include "link/targets/transports.h"
#include "support/pseudo_terminals_taken.h"

namespace quillmate::cli {
namespace {

namespace fs = std::filesystem;

TEST(CliOptions, PortsByNumberPathOrAddressInTheOrderGivenAndTheirMistakes) {
    using Names = std::vector<std::string>;
    struct Row {
        std::vector<std::string> arguments;
        Names ports;  // as the log names them; empty with usageError
        bool usageError;
    };
    for (const Row& row : {
             Row{{"--port", "COM5"}, {"COM5"}, false},
             Row{{"--port=COM65"}, {"COM65"}, false},
             Row{{"--port", "/dev/ttyUSB31"}, {"COM64"}, false},  // absent: still COM64, as COM64 is
             Row{{"--port", "/dev/ttyACM0", "--port", "COM7"}, {"COM65", "COM7"}, false},
             Row{{"--port", "COM256"}, {}, true},
             Row{{"--port", "COM5:", "--port", "com6", "--port", "7"}, {"COM5", "COM6", "COM7"}, false},  // as the window takes them
             // Whatever the mix, the sessions keep the order given.
             Row{{"--port", "rfc2217://127.0.0.1:3391", "--port", "COM5", "--port", "rfc2217://[::1]:3392"},
                 {"rfc2217://127.0.0.1:3391", "COM5", "rfc2217://[::1]:3392"},
                 false},
             Row{{"--port", " auto "}, {"Auto"}, false},
             Row{{"--port", "\tCOM5\r\n"}, {"COM5"}, false},  // blanks around it, as pasted
             Row{{"--port", "Auto", "--port", "COM5"}, {}, true},  // Auto may pick COM5 itself
             Row{{"--port", "COM5", "--port", "AUTO"}, {}, true},
             Row{{"--port", "COM0"}, {}, true},
             Row{{"--port", "COM5x"}, {}, true},
             Row{{"--port", "/dev/null"}, {}, true},
             Row{{"--port"}, {}, true},
             Row{{"--all", "--port", "COM5"}, {}, true},
             Row{{"--simulate", "--all"}, {}, true},
             Row{{"--port", "/dev/pts/0", "--port", "COM97"}, {}, true},  // one device twice
             Row{{"--port", "COM5", "--port", "com5"}, {}, true},
             Row{{"--port", "/dev/pts/166"}, {}, true},  // past the table's last pseudo-terminal
             Row{{"--port", "COM\u0669\u0667"}, {}, true},  // Arabic-Indic digits are no COM number
             // Options that would do nothing together.
             Row{{"--list-ports"}, {}, false},
             Row{{"--list-ports", "--port", "COM5"}, {}, true},
             Row{{"--list-ports", "--all"}, {}, true},
             Row{{"--watch", "--list-ports"}, {}, true},
             Row{{"--list-ports", "--identify"}, {}, true},
             Row{{"--list-ports", "--trace", "t.txt"}, {}, true},
             // A file option that would write nothing, or lose one of two files.
             Row{{"--trace", ""}, {}, true},
             Row{{"--report="}, {}, true},
             Row{{"--trace", "t.txt", "--trace", "u.txt"}, {}, true},
             Row{{"--report", "r.json", "--report=s.json"}, {}, true},
             Row{{"--trace", "same.txt", "--trace", "same.txt"}, {}, true},
         }) {
        const ParseResult parsed = parseArguments(row.arguments);
        EXPECT_EQ(!parsed.options.has_value(), row.usageError) << row.arguments[0] << " " << parsed.error;
        if (parsed.options) {
            Names names;
            for (const PortTarget& port : parsed.options->ports) names.push_back(port.name());
            EXPECT_EQ(names, row.ports) << row.arguments[0];
        } else {
            EXPECT_FALSE(parsed.error.empty());
        }
    }
    const ParseResult uses = parseArguments({"--identify", "--trace=t.txt", "--report", "r.json"});
    ASSERT_TRUE(uses.options);
    EXPECT_TRUE(uses.options->identify && !uses.options->listPorts);
    EXPECT_TRUE(parseArguments({"--list-ports"}).options->listPorts);
    EXPECT_EQ(uses.options->tracePath, "t.txt");
    EXPECT_EQ(uses.options->reportPath, "r.json");
}

struct FakeSystem {
    fs::path root = fs::temp_directory_path() / ("quillmate-ports-" + std::to_string(getpid()));
    SystemRoots roots{root / "sys/class/tty", root / "dev", root / "proc"};
    FakeSystem() {
        fs::remove_all(root);
        fs::create_directories(roots.ttyClass);
        fs::create_directories(roots.dev / "pts");
        fs::create_directories(roots.proc);
    }
    ~FakeSystem() { fs::remove_all(root); }
    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }
    // A USB device with one tty below its interface, as sysfs lays it out.
    void usbTty(const std::string& name, const std::string& vendor, const std::string& product, const std::string& maker,
                const std::string& productName, const std::string& location = "1-1", const std::string& serial = "PW-00417") {
        const fs::path usb = root / "sys/devices/usb1" / location;
        write(usb / "idVendor", vendor);
        write(usb / "idProduct", product);
        write(usb / "manufacturer", maker);
        write(usb / "product", productName);
        write(usb / "serial", serial);
        const fs::path interface = usb / (location + ":1.0");
        fs::create_directories(interface / name);
        fs::create_directories(roots.ttyClass / name);
        fs::create_symlink(interface, roots.ttyClass / name / "device");
        write(roots.dev / name, "");
    }
    void builtIn(const std::string& name, const std::string& type) {
        write(roots.ttyClass / name / "type", type);
        write(roots.dev / name, "");
    }
    void holder(int pid, const std::string& comm, const fs::path& device) {
        const fs::path dir = roots.proc / std::to_string(pid);
        write(dir / "comm", comm);
        fs::create_directories(dir / "fd");
        fs::create_symlink(device, dir / "fd" / "3");
    }
    // A program playing pseudo-terminal index on its master, holding the slave open too.
    void player(int pid, const std::string& comm, int index) {
        holder(pid, comm, roots.dev / "pts" / std::to_string(index));
        const fs::path dir = roots.proc / std::to_string(pid);
        fs::create_symlink("/dev/ptmx", dir / "fd" / "4");
        write(dir / "fdinfo" / "4", "pos:\t0\nflags:\t02\ntty-index:\t" + std::to_string(index));
    }
};

TEST(CliOptions, TwoAddressesOfOneServerPortAreOneDevice) {
    struct Row {
        const char* first;
        const char* second;
        const char* error;  // empty: two devices
    };
    for (const Row& row : {
             Row{"rfc2217://127.0.0.1:3391", "rfc2217://127.0.0.01:3391",
                 "--port rfc2217://127.0.0.1:3391 and --port rfc2217://127.0.0.01:3391 name the same device (127.0.0.01 "
                 "port 3391)"},
             Row{"rfc2217://127.0.0.1:3391", "rfc2217://[::ffff:127.0.0.1]:3391", "name the same device"},
             Row{"rfc2217://127.0.0.1:3391", "rfc2217://127.0.0.1:3391", "is given twice"},
             Row{"rfc2217://127.0.0.1:3391", "rfc2217://127.0.0.1:3392", ""},
             Row{"rfc2217://127.0.0.1:3391", "rfc2217://127.0.0.2:3391", ""},
         }) {
        const ParseResult parsed = parseArguments({"--port", row.first, "--port", row.second});
        EXPECT_EQ(parsed.options.has_value(), std::string_view(row.error).empty()) << row.second;
        // Searching for an empty string gives 0, so this holds by itself for the accepted rows;
        // there the line above does the checking.
        EXPECT_NE(parsed.error.find(row.error), std::string::npos) << parsed.error;
    }
}

// Each usage error names the mistake as it is, and shows what the user gave so that it
// cannot be misread: a value with a character past ASCII or a control character in quotes.
TEST(CliOptions, AUsageErrorSaysWhatIsWrongAndShowsTheValueAsItIs) {
    const fs::path folder = fs::temp_directory_path() / ("quillmate-messages-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string dangling = (folder / "by-id-gone").string();
    fs::create_symlink("/dev/ttyNOTHING7", dangling);
    const std::string loop = (folder / "loop").string();
    fs::create_symlink(loop, loop);
    struct Row {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (const Row& row : {
             Row{{"--port", "/nonexistent/ttyACM0"}, "--port /nonexistent/ttyACM0: /nonexistent/ttyACM0 does not exist"},
             Row{{"--port", dangling},
                 "--port " + dangling + ": " + dangling + " is a symlink to /dev/ttyNOTHING7, which does not exist"},
             Row{{"--port", loop}, "--port " + loop + ": " + loop + " is a symlink loop: it leads back to itself"},
             Row{{"--port", "COM\u0669\u0667"},
                 "--port \"COM\u0669\u0667\": a COM number is written in the digits 0 to 9 (COM1 to COM255)"},
             Row{{"--port", "COM300"}, "--port COM300: COM numbers run from COM1 to COM255"},
             Row{{"--port", "/dev/tty\nS0"}, "--port \"/dev/tty\\nS0\": \"/dev/tty\\nS0\" does not exist"},
             Row{{"--port", "rfc2217://host\x1b[2J:1"},
                 "--port \"rfc2217://host\\x1B[2J:1\": give the server's host and port (rfc2217://HOST:PORT)"},
             Row{{"--bogus\xc2\x85\xff"}, "unknown argument: \"--bogus\\u0085\\xFF\""},
             Row{{"--bogus\xed\xa0\x80\xff\x80\x80"}, "unknown argument: \"--bogus\\xED\\xA0\\x80\\xFF\\x80\\x80\""},
             Row{{"--watch", "--watch-count", "\u0663"}, "--watch-count \"\u0663\": a number of sessions, 1 or more"},
             Row{{"--trace", ""}, "--trace is empty: give a file to write the trace to"},
             Row{{"--report="}, "--report is empty: give a file to write the report to"},
             Row{{"--trace", "t.txt", "--trace", "u\tv.txt"}, "--trace is given twice (t.txt and \"u\\tv.txt\"): give it once"},
             Row{{"--report", "r.json", "--report", "r.json"}, "--report is given twice (r.json and r.json): give it once"},
             Row{{"--list-ports", "--port", "COM5"},
                 "--list-ports lists the ports and runs no session: give it without --port, --all, --watch, --simulate, "
                 "--identify, --trace and --report"},
         }) {
        const ParseResult parsed = parseArguments(row.arguments);
        EXPECT_FALSE(parsed.options.has_value()) << row.error;
        EXPECT_EQ(parsed.error, row.error);
    }
}

// A serial device the COM table does not reach opens as itself, named by its path (symlinks
// followed); a path that leads nowhere, or to something that is not a serial line, says so.
TEST(CliOptions, APathPastTheTableOpensAsItselfAndOtherPathsSayWhatTheyAre) {
    const quillmate::testing::PseudoTerminalsTaken taken(159);
    if (!taken.reached(159)) GTEST_SKIP() << "the system gives no pseudo-terminal numbered past /dev/pts/158";
    const auto folder = fs::temp_directory_path() / ("quillmate-path-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path receiver = folder / "by-id-receiver";
    const fs::path dangling = folder / "unplugged-receiver";
    fs::create_symlink(taken.lastPath(), receiver);
    fs::create_symlink("/dev/ttyACM4000", dangling);
    struct Row {
        std::string port;
        std::string opens;  // the path it is bound to; empty: the error follows
        std::string error;
    };
    for (const Row& row : {
             Row{taken.lastPath(), taken.lastPath(), ""},
             Row{receiver.string(), taken.lastPath(), ""},
             Row{"/dev/ttyACM4000", "", "/dev/ttyACM4000 does not exist"},
             Row{dangling.string(), "", dangling.string() + " is a symlink to /dev/ttyACM4000, which does not exist"},
             Row{"/dev/pts/99999", "", "/dev/pts/99999 does not exist"},
             Row{"/etc/passwd", "", "/etc/passwd is not a serial device"},
             Row{"/dev/null", "", "/dev/null is not a serial device"},
             Row{"/dev/tty", "", "/dev/tty is not a serial device"},  // the terminal of whoever opens it
             Row{folder.string(), "", folder.string() + " is not a serial device"},
             Row{"ttyXYZ", "", "ttyXYZ is not in the COM port table (see --help)"},
         }) {
        const ParseResult parsed = parseArguments({"--port", row.port});
        if (row.opens.empty()) {
            EXPECT_EQ(parsed.error, "--port " + row.port + ": " + row.error);
            continue;
        }
        ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
        const PortTarget& target = parsed.options->ports.at(0);
        EXPECT_EQ(target.name(), row.opens);
        ASSERT_NE(target.devicePath(), nullptr) << row.port;
        EXPECT_FALSE(target.opensByIndex());
    }
    // One device, one session, however its path is written.
    EXPECT_EQ(parseArguments({"--port", taken.lastPath(), "--port", receiver.string()}).error,
              "--port " + taken.lastPath() + " and --port " + receiver.string() + " name the same device (" +
                  taken.lastPath() + ")");
    fs::remove_all(folder);
}

TEST(CliOptions, ADeviceNamedTwiceByPathAndBySymlinkIsOneDevice) {
    const auto folder = std::filesystem::temp_directory_path() / ("quillmate-cli-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // A real pseudo-terminal, so that the symlink has a device to lead to. The master stays open
    // until the arguments are parsed, because the slave's path goes away once it is closed.
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const auto link = folder / "by-id-receiver";
    std::filesystem::create_symlink(name, link);
    // substr(9) drops "/dev/pts/", so /dev/pts/4 gives COM101. The terminal has to be one of 0 to
    // 158, those with a COM number.
    const std::string com = "COM" + std::to_string(97 + std::stoi(std::string(name).substr(9)));
    const ParseResult parsed = parseArguments({"--port", com, "--port", link.string()});
    // Cleaned up before the assertions, because a failing ASSERT returns from the test at once.
    std::filesystem::remove_all(folder);
    close(master);
    close(slave);
    ASSERT_FALSE(parsed.options.has_value());
    EXPECT_EQ(parsed.error, "--port " + com + " and --port " + link.string() + " name the same device (" + com + ")");
}

// A transport is named by its row wherever ports are: the help (however it wraps), the
// usage errors and the stand-in guard's help.
TEST(PortFormsHelp, EveryTransportIsNamedWhereverPortsAre) {
    const auto unwrapped = [](const std::string& text) {
        std::string flat;
        for (char c : text) {
            if (c != ' ' && c != '\n') flat += c;
            else if (!flat.empty() && flat.back() != ' ') flat += ' ';
        }
        return flat;
    };
    const std::string usage = unwrapped(usageText()), standIn = unwrapped(standInHelp());
    const ParseResult empty = parseArguments({"--port="}), missing = parseArguments({"--port"});
    ASSERT_FALSE(transports().empty());
    for (const Transport* row : transports()) {
        const std::string form(row->form);
        EXPECT_NE(usage.find(form + " " + std::string(row->helpLine)), std::string::npos) << form;
        EXPECT_NE(empty.error.find(form), std::string::npos) << empty.error;
        EXPECT_NE(missing.error.find(form), std::string::npos) << missing.error;
        if (row->simulated) {
            EXPECT_NE(standIn.find(row->simulated->help), std::string::npos) << standIn;
        }
    }
}

TEST(PortFormsHelp, WrapsAtTheHelpColumnsAndIndentsWhatFollows) {
    const std::string word(40, 'w');
    struct Row {
        std::string lead, text;
        std::size_t indent;
        std::string wrapped;
    };
    for (const Row& row : {
             Row{"", word + " " + word, 0, word + " " + word + "\n"},  // 81 columns: one line
             Row{"", word + " " + word + " " + word, 0, word + " " + word + "\n" + word + "\n"},
             Row{"  --x  ", word + " " + word + "  " + word, 7,
                 "  --x  " + word + " " + word + "\n       " + word + "\n"},
             Row{"", std::string(kHelpColumns + 5, 'l') + " a", 0, std::string(kHelpColumns + 5, 'l') + "\na\n"},
         })
        EXPECT_EQ(wrapped(row.lead, row.text, row.indent), row.wrapped) << row.text;
    EXPECT_EQ(spokenList({"a", "b", "c"}, " or "), "a, b or c");
    EXPECT_EQ(spokenList({"a"}, ", or "), "a");
}

TEST(OutputFiles, ADeviceATerminalASharedOrUnwritableFileIsRefusedBeforeAnythingRuns) {
    const auto folder = std::filesystem::temp_directory_path() / ("quillmate-out-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string report = (folder / "report.json").string();
    const std::string trace = (folder / "trace.txt").string();
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int master = -1, slave = -1;
    char terminal[64] = {};
    ASSERT_EQ(openpty(&master, &slave, terminal, nullptr, nullptr), 0);
    const std::string pty = terminal;
    // A report written whole where its FILE.part cannot be made (here a folder stands in the
    // way, as an unwritable folder does for a user): refused at the start, not after a re-flash.
    const std::string blocked = (folder / "blocked.json").string();
    std::ofstream(blocked) << "{}";
    fs::create_directory(blocked + ".part");
    // Symlinks are followed, a dangling one to the file it would make; a loop has no file.
    const std::string traceLink = (folder / "trace-link.txt").string();
    const std::string linkToLink = (folder / "link-to-link.txt").string();
    fs::create_symlink("trace.txt", traceLink);
    fs::create_symlink(traceLink, linkToLink);
    const std::string loop = (folder / "loop.txt").string();
    fs::create_symlink("loop.txt", loop);
    struct Row {
        std::vector<OutputFile> files;
        std::string problemStart;  // empty: accepted
    };
    for (const Row& row : {
             Row{{{""}}, "a file name is empty: choose a file to write to"},
             Row{{{trace}, {traceLink, true}}, trace + " and " + traceLink + " are the same file"},
             Row{{{linkToLink}, {trace, true}}, linkToLink + " and " + trace + " are the same file"},
             Row{{{traceLink}}, ""},
             Row{{{loop}}, loop + " is a symlink loop: it leads back to itself"},
             Row{{{loop, true}}, loop + " is a symlink loop"},
             Row{{{trace}, {report, true}}, ""},
             Row{{{"/dev/null"}}, "/dev/null is a device"},
             Row{{{"/dev/full"}}, "/dev/full is a device"},
             Row{{{"/dev/tty"}}, "/dev/tty is a device"},
             Row{{{"/dev/null", true}}, "/dev/null is a device"},
             Row{{{fifo}}, fifo + " is a device"},
             Row{{{pty, true}}, pty + " is a device"},
             Row{{{trace}, {(folder / "." / "trace.txt").string()}}, trace + " and "},
             Row{{{(folder / "no-such-folder" / "r.json").string()}}, (folder / "no-such-folder" / "r.json").string() + " cannot be created"},
             Row{{{folder.string()}}, folder.string() + " is a device, a terminal or a folder"},
             Row{{{blocked}}, ""},  // appended to: the file itself is what counts
             Row{{{blocked, true}}, blocked + " cannot be written whole: " + blocked + ".part is a device, a terminal or a folder"},
         }) {
        const std::string problem = outputFilesProblem(row.files);
        if (row.problemStart.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_TRUE(problem.starts_with(row.problemStart)) << problem;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(report));  // the check leaves no file behind
    EXPECT_FALSE(std::filesystem::exists(trace));   // nor where a dangling link points
    EXPECT_TRUE(std::filesystem::is_symlink(traceLink));
    // Written through a link, the report replaces the file it points to and the link stays.
    EXPECT_TRUE(writeFileWhole(linkToLink, "[1]"));
    EXPECT_TRUE(std::filesystem::is_symlink(linkToLink));
    EXPECT_TRUE(std::filesystem::is_symlink(traceLink));
    std::ifstream pointedTo(trace);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(pointedTo), {}), "[1]");
    EXPECT_FALSE(writeFileWhole(loop, "[2]"));
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
    EXPECT_TRUE(writeFileWhole(report, "{}"));
    std::ifstream in(report);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{}");
    EXPECT_FALSE(std::filesystem::exists(report + ".part"));
    EXPECT_FALSE(writeFileWhole((folder / "no-such-folder" / "r.json").string(), "{}"));
    close(master);
    close(slave);
    std::filesystem::remove_all(folder);
}

// A closing sentence's command names the receiver so that a shell reads it back as it is:
// each is followed by sh, as a user pasting it would.
TEST(PortSession, ACommandNamesTheReceiverAsAShellReadsItBack) {
    struct Row {
        bool builtIn;
        std::string device, port, options;
    };
    for (const Row& row : {
             Row{false, "/dev/pts/4", "COM101", "--port /dev/pts/4"},
             Row{false, "rfc2217://[::1]:3377", "rfc2217://[::1]:3377", "--port 'rfc2217://[::1]:3377'"},
             Row{false, "COM5", "COM5", "--port COM5"},
             Row{false, "", "COM5", "--port COM5"},  // no device known: the port as the log names it
             Row{false, "/dev/serial/by-id/usb-Pathwren GPS", "COM65", "--port '/dev/serial/by-id/usb-Pathwren GPS'"},
             Row{false, "/tmp/a;b", "COM98", "--port '/tmp/a;b'"},
             Row{false, "/tmp/$(id)`id`\"$HOME\"", "COM98", "--port '/tmp/$(id)`id`\"$HOME\"'"},
             Row{false, "/tmp/it's", "COM98", "--port '/tmp/it'\\''s'"},
             Row{true, "/dev/pts/9", "COM106", "--simulate"},
         }) {
        const std::string options = receiverOptions(row.builtIn, row.device, row.port);
        EXPECT_EQ(options, row.options) << row.device;
        if (row.builtIn || row.device.empty()) continue;
        const std::string command = "printf %s " + options.substr(std::string("--port ").size());
        std::FILE* shell = ::popen(command.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string readBack;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) readBack.append(buffer, n);
        EXPECT_EQ(::pclose(shell), 0) << command;
        EXPECT_EQ(readBack, row.device) << command;
    }
}

// What a terminal shows of the watch: one status line, cleared and drawn again in place, with
// each running session's figure; a log line in between leaves the status standing after it.
// A fleet owner filtering the report for faults does not count a user's stop as one.
TEST(Report, AStoppedSessionSaysStoppedAndWhereAndAFaultKeepsItsWord) {
    PortResult stopped, failed;
    // Both sessions ended at the same point, so interrupted alone makes the difference between
    // them in the report.
    stopped.record.ending = failed.record.ending = Ending::noModule;
    stopped.record.interrupted = true;
    const std::string json = reportJson({"0", "stand-in", "re-flash"}, {stopped, failed});
    // The stopped session's ending moves to stoppedAt and "stopped" takes its place; the failed
    // one keeps its ending and leaves stoppedAt empty. So each of the four texts can come from one
    // result only.
    EXPECT_NE(json.find(R"("ending": "stopped")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("stoppedAt": "no-module")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("ending": "no-module")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("stoppedAt": "")"), std::string::npos) << json;
}

TEST(Console, TheStatusLineIsRedrawnInPlaceAndStaysBelowLogLines) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    // Gives what was written since the last call. ftell tells how many bytes that is, so it has to
    // be read before the rewind. The final rewind lets the next output start at 0 again; older
    // bytes beyond it stay in the file but are not read. C also requires repositioning between
    // reading and writing one stream.
    const auto shown = [&] {
        std::fflush(terminal);
        std::string text(static_cast<std::size_t>(std::ftell(terminal)), '\0');
        std::rewind(terminal);
        text.resize(std::fread(text.data(), 1, text.size(), terminal));
        std::rewind(terminal);
        return text;
    };
    Console console(terminal);
    console.setStatus("watching · 0 done");
    console.setProgress(0, "COM5", 40);
    // \r goes to the first column and \033[K clears to the end of the line. Each of the two calls
    // draws the line, so both versions are in the stream.
    EXPECT_EQ(shown(), "\r\033[Kwatching · 0 done\r\033[Kwatching · 0 done  COM5 40%");
    console.logLine("[COM5] ", "Boot loader is ready");
    // The log text does not go to this stream. What shows here is the clearing before it and the
    // status drawn again after it.
    EXPECT_EQ(shown(), "\r\033[K\r\033[Kwatching · 0 done  COM5 40%");
    console.endProgress(0);
    console.setStatus("watching · 1 done");
    // The line is cleared and the new status drawn, with neither COM5's figure nor the old status
    // shown again in between.
    EXPECT_EQ(shown(), "\r\033[K\r\033[Kwatching · 1 done");
    console.setStatus("");
    EXPECT_EQ(shown(), "\r\033[K");
    std::fclose(terminal);
}

// A station's console keeps the figures of the sessions that run, not one for every session
// it has seen: a redraw walks only those.
TEST(Console, KeepsOnlyTheRunningSessionsFigures) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    Console console(terminal);
    console.setStatus("watching");
    // Each slot ends before the next begins. If ended sessions were kept, the count below would be
    // 501 and not 1.
    for (std::size_t slot = 0; slot < 500; ++slot) {
        console.setProgress(slot, "COM97", 50);
        console.endProgress(slot);
    }
    console.setProgress(500, "COM98", 10);
    EXPECT_EQ(console.barCount(), 1u);
    std::fclose(terminal);
}

// Without a terminal the status is a line on stderr, printed only when it changes.
TEST(Console, WithoutATerminalTheStatusIsPrintedOncePerChange) {
    ::testing::internal::CaptureStderr();
    Console console(nullptr);
    console.setStatus("watching · 0 done");
    console.setStatus("watching · 0 done");
    console.setStatus("watching · 1 done");
    console.setStatus("");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "watching · 0 done\nwatching · 1 done\n");
}

TEST(PortList, ListsEachDeviceInComOrderWithItsKindIdentityAndState) {
    FakeSystem system;
    system.usbTty("ttyACM0", "1546", "01a7", "Pathwren", "GPS receiver");
    system.builtIn("ttyS0", "4");
    system.builtIn("ttyS1", "0");  // no hardware behind it: not listed
    for (const char* pty : {"pts/3", "pts/4", "pts/5"}) FakeSystem::write(system.roots.dev / pty, "");
    system.holder(42, "minicom", system.roots.dev / "ttyS0");
    system.player(43, "quillmate-sim", 3);
    system.player(44, "socat", 4);  // a relay's slave in use: busy, as an open finds it
    system.holder(45, "sleep", system.roots.dev / "pts/4");
    system.player(46, "quillmate-sim", 5);  // this process's own descriptors are no other holder
    system.holder(47, "quillmate-cli", system.roots.dev / "pts/5");
    fs::create_directory_symlink("47", system.roots.proc / "self");
    // A simulated receiver the window has open is busy, as an open finds it.
    FakeSystem::write(system.roots.dev / "pts/6", "");
    system.player(48, "quillmate-sim", 6);
    system.holder(49, "quillmate", system.roots.dev / "pts/6");
    const auto ports = listSerialPorts(system.roots);
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(ports[5].state, "busy: held by quillmate (pid 49)");
    EXPECT_EQ(ports[0].com, 1);
    EXPECT_EQ(ports[0].kind, "built-in");
    EXPECT_EQ(ports[0].state, "busy: held by minicom (pid 42)");
    EXPECT_EQ(ports[1].com, 65);
    EXPECT_EQ(ports[1].device, "/dev/ttyACM0");
    EXPECT_EQ(ports[1].kind, "USB ACM");
    EXPECT_EQ(ports[1].usbId, "1546:01a7");
    EXPECT_EQ(ports[1].manufacturer, "Pathwren");
    EXPECT_EQ(ports[1].product, "GPS receiver");
    EXPECT_EQ(ports[1].usbSerial, "PW-00417");
    EXPECT_EQ(ports[1].usbLocation, "1-1");  // the USB device's sysfs name: its bus and port path
    EXPECT_EQ(ports[0].usbLocation, "");
    EXPECT_EQ(ports[1].state, "free");
    EXPECT_EQ(ports[2].com, 100);
    EXPECT_EQ(ports[2].kind, "pseudo-terminal");
    EXPECT_EQ(ports[2].state, "simulated receiver: quillmate-sim (pid 43)");
    EXPECT_EQ(ports[3].state, "busy: held by sleep (pid 45)");
    EXPECT_EQ(ports[4].state, "simulated receiver: quillmate-sim (pid 46)");
    const std::string text = formatPortList(ports, 65, "USBSER000");
    EXPECT_NE(text.find("COM65  /dev/ttyACM0  USB ACM  1546:01a7  serial PW-00417  at 1-1  Pathwren GPS receiver  [free]  <- Auto picks this one "
                        "(found as USBSER000)"),
              std::string::npos)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

// usb:SERIAL finds the one receiver with that serial number among the ports the tree lists,
// however the case is written (Windows upper-cases it); none and two are said, naming both.
TEST(UsbSerialPort, FindsTheOneReceiverWithThatSerialNumber) {
    FakeSystem system;
    system.usbTty("ttyACM0", "1546", "01a7", "Pathwren", "GPS receiver", "1-1", "PW-00417");
    system.usbTty("ttyACM1", "1546", "01a7", "Pathwren", "GPS receiver", "1-2", "PW-00512");
    system.usbTty("ttyUSB0", "0403", "6001", "FTDI", "FT232R", "1-3", "PW-00512");
    system.builtIn("ttyS0", "4");  // no serial number: never matched, not even by an empty one
    const auto listed = listSerialPorts(system.roots);
    ASSERT_EQ(listed.size(), 4u);
    struct Row {
        const char* typed;
        int com;  // 0: none found
        std::string problem;
    };
    for (const Row& row : {
             Row{"usb:PW-00417", 65, ""},
             Row{"USB:pw-00417", 65, ""},
             Row{"usb:PW-00418", 0, "no receiver with USB serial PW-00418 is plugged in"},
             Row{"usb:PW-0041", 0, "no receiver with USB serial PW-0041 is plugged in"},
             Row{"usb:PW-00512", 0,
                 "USB serial PW-00512 is on more than one receiver: COM33 (/dev/ttyUSB0) and COM66 (/dev/ttyACM1); name one "
                 "by its COM port"},
         }) {
        std::string why, problem;
        const auto target = resolvePortTarget(row.typed, why);
        ASSERT_TRUE(target && target->transport() && target->transport()->findIn) << row.typed << ": " << why;
        const auto found = target->transport()->findIn(target->name(), listed, problem);
        EXPECT_EQ(found ? found->com : 0, row.com) << row.typed;
        EXPECT_EQ(problem, row.problem) << row.typed;
    }
}

// How usb: is read and refused: without a serial number, or as a simulated port; one serial
// number named twice is one receiver.
TEST(UsbSerialPort, IsReadAsTypedAndNeverDeclaredSimulated) {
    std::string why;
    EXPECT_EQ(resolvePortTarget(" USB:PW-00417 ", why)->name(), "usb:PW-00417");
    for (const char* typed : {"usb:", "usb:PW:1", "usb:PW 1"}) {
        EXPECT_FALSE(resolvePortTarget(typed, why)) << typed;
        EXPECT_EQ(why, std::string(typed) + ": give the receiver's USB serial number after usb: (see --list-ports)");
    }
    EXPECT_EQ(parseArguments({"--port", "usb:pw-00417", "--port", "usb:PW-00417"}).error,
              "--port usb:pw-00417 and --port usb:PW-00417 name the same device (USB serial PW-00417)");
    EXPECT_EQ(addressEntryProblem("usb:PW-00417"),
              "QUILLMATE_SIMULATED_PORTS names usb:PW-00417: a usb: port cannot be declared simulated");
    EXPECT_EQ(listEntries("usb:PW-00417:/dev/pts/3", ':'), (std::vector<std::string>{"usb:PW-00417", "/dev/pts/3"}));
}

TEST(PortList, AStateNotKnownAndNoPickForAutoAreSaidInWords) {
    // The USB fields and the state are not set. The missing identity leaves no gap in the row, and
    // the missing state is printed as unknown. 0 as Auto's port means no pick and adds the second
    // line.
    ListedPort port;
    port.com = 7;
    port.device = "COM7";
    port.kind = "serial";
    const std::string text = formatPortList({port}, 0, "");
    EXPECT_EQ(text, "COM7  COM7  serial  [state unknown]\nAuto would pick: none (no USB serial receiver found)\n");
}

TEST(PortList, NothingToListOnAnEmptySystem) {
    // The constructor makes the folders, so the lister meets empty ones here, not missing ones.
    FakeSystem system;
    EXPECT_TRUE(listSerialPorts(system.roots).empty());
}

}  // namespace
}  // namespace quillmate::cli
