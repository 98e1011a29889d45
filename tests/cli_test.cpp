// The command line's own parts: options and the port listing on a fake system tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/cli_options.h"
#include "cli/port_list.h"

namespace quillmate::cli {
namespace {

namespace fs = std::filesystem;

TEST(CliOptions, PortsByNumberOrPathAndTheirMistakes) {
    struct Row {
        std::vector<std::string> arguments;
        std::vector<int> ports;  // empty with error: a usage error
        bool usageError;
    };
    for (const Row& row : {
             Row{{"--port", "COM5"}, {5}, false},
             Row{{"--port=COM65"}, {65}, false},
             Row{{"--port", "/dev/ttyUSB31"}, {64}, false},  // absent: still COM64, as COM64 is
             Row{{"--port", "/dev/ttyACM0", "--port", "COM7"}, {65, 7}, false},
             Row{{"--port", "COM256"}, {}, true},
             Row{{"--port", "/dev/null"}, {}, true},
             Row{{"--port"}, {}, true},
             Row{{"--all", "--port", "COM5"}, {}, true},
             Row{{"--simulate", "--all"}, {}, true},
         }) {
        const ParseResult parsed = parseArguments(row.arguments);
        EXPECT_EQ(!parsed.options.has_value(), row.usageError) << row.arguments[0] << " " << parsed.error;
        if (parsed.options) {
            EXPECT_EQ(parsed.options->ports, row.ports) << row.arguments[0];
        } else {
            EXPECT_FALSE(parsed.error.empty());
        }
    }
    const ParseResult uses = parseArguments({"--identify", "--trace=t.txt", "--report", "r.json", "--list-ports"});
    ASSERT_TRUE(uses.options);
    EXPECT_TRUE(uses.options->identify && uses.options->listPorts);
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
                const std::string& productName) {
        const fs::path usb = root / "sys/devices/usb1/1-1";
        write(usb / "idVendor", vendor);
        write(usb / "idProduct", product);
        write(usb / "manufacturer", maker);
        write(usb / "product", productName);
        fs::create_directories(usb / "1-1:1.0" / name);
        fs::create_directories(roots.ttyClass / name);
        fs::create_symlink(usb / "1-1:1.0", roots.ttyClass / name / "device");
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
};

TEST(PortList, ListsEachDeviceInComOrderWithItsKindIdentityAndState) {
    FakeSystem system;
    system.usbTty("ttyACM0", "1546", "01a7", "Pathwren", "GPS receiver");
    system.builtIn("ttyS0", "4");
    system.builtIn("ttyS1", "0");  // no hardware behind it: not listed
    FakeSystem::write(system.roots.dev / "pts/3", "");
    system.holder(42, "minicom", system.roots.dev / "ttyS0");
    system.holder(43, "quillmate-sim", system.roots.dev / "pts/3");
    const auto ports = listPorts(system.roots);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].com, 1);
    EXPECT_EQ(ports[0].kind, "built-in");
    EXPECT_EQ(ports[0].state, "busy: held by minicom (pid 42)");
    EXPECT_EQ(ports[1].com, 65);
    EXPECT_EQ(ports[1].device, "/dev/ttyACM0");
    EXPECT_EQ(ports[1].kind, "USB ACM");
    EXPECT_EQ(ports[1].usbId, "1546:01a7");
    EXPECT_EQ(ports[1].manufacturer, "Pathwren");
    EXPECT_EQ(ports[1].product, "GPS receiver");
    EXPECT_EQ(ports[1].state, "free");
    EXPECT_EQ(ports[2].com, 100);
    EXPECT_EQ(ports[2].kind, "pseudo-terminal");
    EXPECT_EQ(ports[2].state, "simulated receiver: quillmate-sim (pid 43)");
    const std::string text = formatPortList(ports, 65, "USBSER000");
    EXPECT_NE(text.find("COM65  /dev/ttyACM0  USB ACM  1546:01a7  Pathwren GPS receiver  [free]  <- Auto picks this one "
                        "(found as USBSER000)"),
              std::string::npos)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST(PortList, NothingToListOnAnEmptySystem) {
    FakeSystem system;
    EXPECT_TRUE(listPorts(system.roots).empty());
}

}  // namespace
}  // namespace quillmate::cli
