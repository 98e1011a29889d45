// The receiver's neighbours over a fake sysfs, udev database, rules folders, /proc and user
// and group files: each finding present and absent, and a source that cannot be read said as
// unknown.
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "cli/cli_options.h"
#include "cli/neighbours_check.h"
#include "cli/udev_rule.h"
#include "link/discovery/linux/neighbours.h"
#include "link/targets/port_target.h"
#include "link/serial/open_failure_hint.h"
#include "support/fake_neighbour_tree.h"

namespace {

using namespace quillmate;
using quillmate::testing::FakeTree;
namespace fs = std::filesystem;

// One case of a table. The function in arrange changes a fresh tree, and says is a piece of the
// expected text, not the whole of it. The defaults describe a single finding that is neither
// unsafe nor unknown, so a row spells out what differs.
struct Row {
    const char* name;
    std::function<void(FakeTree&)> arrange;
    const char* says;  // empty: nothing found
    bool unsafe = false;
    bool unknown = false;
    std::size_t lines = 1;  // findings in all, the first one said above
};

// Each row's tree gives the findings it says: the first one's text, unsafe and unknown as the
// row has them; or none at all.
template <std::size_t N>
void expectFindings(const Row (&rows)[N], const std::function<std::vector<PathFinding>(const FakeTree&)>& find) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTree tree;
        row.arrange(tree);
        const std::vector<PathFinding> findings = find(tree);
        // An empty text asks for no findings at all. The row must leave here, since lines still
        // has its default of 1 and the count below would fail. Whatever was found is printed one
        // by one.
        if (!*row.says) {
            for (const PathFinding& finding : findings) ADD_FAILURE() << finding.text;
            continue;
        }
        // The count is asserted before findings[0] is touched, as an empty vector has no first
        // element. A failed assertion returns from this helper, so the rows after it do not run.
        ASSERT_EQ(findings.size(), row.lines) << (findings.empty() ? "" : findings.front().text + " | " + findings.back().text);
        EXPECT_NE(findings[0].text.find(row.says), std::string::npos) << findings[0].text;
        EXPECT_EQ(findings[0].unsafe, row.unsafe);
        EXPECT_EQ(findings[0].unknown, row.unknown);
    }
}

TEST(Neighbours, EachFindingPresentAndAbsentAndUnreadableSourcesSaidAsUnknown) {
    const auto modemManager = [](FakeTree& t) { FakeTree::write(t.roots.proc / "812/comm", "ModemManager"); };
    // The second port sits on interface 1.2 of USB device 1-1. With one port the rows expect no
    // word of ModemManager, so those that want its finding have to add this.
    const auto secondPort = [](FakeTree& t) { t.tty("ttyACM1", "1-1:1.2", "166:1"); };
    // An empty optional means the bus could not be asked, which differs from false, a bus where
    // nobody owns the name. The problem text is quoted in the finding, as a row below expects.
    const auto unreachableBus = [](std::string& problem) {
        problem = "the system bus cannot be reached (No such file or directory)";
        return std::optional<bool>();
    };
    const Row rows[] = {
        {"nothing in the way", [](FakeTree&) {}, ""},
        {"ModemManager, two AT ports", [&](FakeTree& t) { modemManager(t), secondPort(t); },
         "ModemManager would probe it with AT commands (its interface declares them, and it has 2 serial ports)", true},
        {"ModemManager not running", secondPort, ""},
        {"ModemManager told to keep away",
         [&](FakeTree& t) {
             modemManager(t), secondPort(t);
             // The udev database names a character device's file by its numbers: c166:0 belongs to
             // the receiver's port, beside 166:1 for the second one. The mark in it is enough to
             // drop the finding, even though ModemManager runs and there are two ports.
             FakeTree::write(t.roots.udevData / "c166:0", "E:ID_VENDOR_ID=1d6b\nE:ID_MM_DEVICE_IGNORE=1");
         },
         ""},
        {"ModemManager, one port, no udev database", [&](FakeTree& t) { modemManager(t), fs::remove_all(t.roots.udevData); }, ""},
        {"ModemManager, no AT commands declared",
         [&](FakeTree& t) { modemManager(t), secondPort(t), FakeTree::write(t.usb / "1-1:1.0/bInterfaceProtocol", "00"); }, ""},
        {"ModemManager, no udev database",
         [&](FakeTree& t) { modemManager(t), secondPort(t), fs::remove_all(t.roots.udevData); },
         "has no entry for the receiver, so whether it keeps away is unknown", true, true},
        {"ModemManager on the bus only, as from inside a sandbox",
         [&](FakeTree& t) { secondPort(t), t.roots.modemManagerOnBus = [](std::string&) { return std::optional<bool>(true); }; },
         "ModemManager would probe it with AT commands", true},
        {"none in /proc, the bus unreachable",
         [&](FakeTree& t) { secondPort(t), t.roots.modemManagerOnBus = unreachableBus; },
         "/proc shows none, and the system bus cannot be reached (No such file or directory)): if it does, it probes the "
         "receiver with AT commands (its interface declares them, and it has 2 serial ports)",
         true, true},
        {"the bus unreachable, one port", [&](FakeTree& t) { t.roots.modemManagerOnBus = unreachableBus; }, ""},
        {"the bus unreachable, told to keep away",
         [&](FakeTree& t) {
             secondPort(t), t.roots.modemManagerOnBus = unreachableBus;
             // The mark settles the matter without the bus: whether ModemManager runs stays
             // unknown, but it would keep away in either case, so nothing is reported.
             FakeTree::write(t.roots.udevData / "c166:0", "E:ID_MM_DEVICE_IGNORE=1");
         },
         ""},
        {"/proc unreadable, the bus unreachable",
         [&](FakeTree& t) {
             secondPort(t), t.roots.modemManagerOnBus = unreachableBus;
             // A plain file stands where the folder was, so reading it as a folder fails, which is
             // not the same as finding no processes. The process's own status file goes with it,
             // hence two findings. The next row, where the bus does answer, is left with the one
             // about access.
             fs::remove_all(t.roots.proc), FakeTree::write(t.roots.proc, "not a folder");
         },
         "whether ModemManager runs is unknown (", true, true, 2},
        {"/proc unreadable, nobody on the bus",
         [&](FakeTree& t) { secondPort(t), fs::remove_all(t.roots.proc), FakeTree::write(t.roots.proc, "not a folder"); },
         "whether this process may open /dev/ttyACM0", false, true},
        {"brltty claims it",
         [](FakeTree& t) {
             // PRODUCT carries the ids without leading zeros, so product 0104 appears as 104 in
             // the rule. The finding still has to name the receiver as 1d6b:0104.
             FakeTree::write(t.roots.rulesFolders[1] / "85-brltty.rules",
                             "# Device: 1D6B:0104\nENV{PRODUCT}==\"1d6b/104/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", "
                             "GOTO=\"brltty_usb_run\"");
         },
         "claims 1d6b:0104: brltty takes the interface away within seconds of a plug-in, so the port vanishes during a "
         "re-flash; mask the rule: sudo ln -s /dev/null /etc/udev/rules.d/85-brltty.rules",
         true},
        {"brltty claims it from the administrator's own folder",
         [](FakeTree& t) {
             // Folder 0 is where a mask would have to go, under this same name. The rule's own
             // file is already there, so the advice is to rename it and not to put a link in its
             // place.
             FakeTree::write(t.roots.rulesFolders[0] / "85-brltty.rules", "ENV{PRODUCT}==\"1d6b/104/*\", GOTO=\"brltty_usb_run\"");
         },
         "85-brltty.rules.disabled && sudo udevadm control --reload, then re-plug",
         true},
        {"brltty's rule masked",
         [](FakeTree& t) {
             FakeTree::write(t.roots.rulesFolders[1] / "85-brltty.rules", "ENV{PRODUCT}==\"1d6b/104/*\", GOTO=\"brltty_usb_run\"");
             // A file in folder 0 hides one of the same name in folder 1, and a link to /dev/null
             // makes it an empty rules file. The two names must be equal, or the rule would still
             // count.
             fs::create_symlink("/dev/null", t.roots.rulesFolders[0] / "85-brltty.rules");
         },
         ""},
        {"brltty names another product, or only in a comment",
         [](FakeTree& t) {
             // The second line tells a whole product id from the beginning of one: 1040 starts
             // with 104, yet it is another model. The first line has the right ids but is
             // commented out, so neither makes a claim.
             FakeTree::write(t.roots.rulesFolders[1] / "85-brltty.rules",
                             "# ENV{PRODUCT}==\"1d6b/104/*\"\nENV{PRODUCT}==\"1d6b/1040/*\", GOTO=\"brltty_usb_run\"");
         },
         ""},
        {"a rules folder unreadable",
         [](FakeTree& t) { fs::remove_all(t.roots.rulesFolders[0]), FakeTree::write(t.roots.rulesFolders[0], "not a folder"); },
         "whether a brltty rule claims 1d6b:0104 is unknown", false, true, 2},
        {"gpsd takes it",
         [](FakeTree& t) {
             // The vendor id is in capitals here while the finding says 1d6b, so the comparison
             // has to ignore case. These keys hold four digits, unlike the shortened PRODUCT form
             // in the brltty rules.
             FakeTree::write(t.roots.rulesFolders[1] / "60-gpsd.rules",
                             "ATTRS{idVendor}==\"1D6B\", ATTRS{idProduct}==\"0104\", SYMLINK+=\"gps%n\", "
                             "TAG+=\"systemd\", ENV{SYSTEMD_WANTS}=\"gpsdctl@%k.service\"");
             FakeTree::write(t.roots.proc / "640/comm", "gpsd");
         },
         "to gpsd (gpsd is running): gpsd holds the port, so a re-flash cannot open it; stop it for the re-flash: sudo "
         "systemctl stop gpsd.socket gpsd"},
        {"gpsd's rule for another adapter",
         [](FakeTree& t) {
             FakeTree::write(t.roots.rulesFolders[1] / "60-gpsd.rules", "ATTRS{idVendor}==\"067b\", ATTRS{idProduct}==\"2303\"");
         },
         ""},
        {"joined the group since logging in", [](FakeTree& t) { t.status(false); },
         "lists pilot in dialout, but this login's processes started before that; log in again (or run it under newgrp dialout)"},
        {"not in the group",
         [](FakeTree& t) {
             t.status(false);
             // The group file is rewritten with no members, which separates this row from the one
             // above, where the user is listed but the login is older. The group id comes from the
             // fake device's own stat, so that the name dialout fits whatever group owns the
             // test's files.
             FakeTree::write(t.roots.groupFile, "dialout:x:" + std::to_string(t.device.st_gid) + ":");
         },
         "a re-flash cannot reach the receiver; join the group: sudo usermod -aG dialout $USER, then log in again"},
        {"open to its owner only",
         [](FakeTree& t) { fs::permissions(t.roots.dev / "ttyACM0", fs::perms(0600)); },
         "(group dialout, mode 0600): a re-flash cannot reach the receiver; a rule gives the logged-in user access: "
         "quillmate-cli --udev-rule"},
        {"a built-in port open to its owner only",
         [](FakeTree& t) {
             // Without its device entry the port no longer leads to a USB device, so there are no
             // ids for a udev rule to match. The advice changes from --udev-rule to setting the
             // group and mode of this one device node.
             fs::remove_all(t.roots.sys / "class/tty/ttyACM0/device");
             fs::permissions(t.roots.dev / "ttyACM0", fs::perms(0600));
         },
         "a re-flash cannot reach the receiver; give it the dialout group: sudo chgrp dialout /dev/ttyACM0 && sudo chmod 660 "
         "/dev/ttyACM0, then join the group"},
        {"not plugged in", [](FakeTree& t) { fs::remove(t.roots.dev / "ttyACM0"); },
         "/dev/ttyACM0 is not there: nothing to re-flash; plug the receiver in"},
        {"the process's groups unreadable", [](FakeTree& t) { fs::remove(t.roots.proc / "self/status"); },
         "whether this process may open /dev/ttyACM0 (group dialout, mode 0660) is unknown", false, true},
    };
    expectFindings(rows, [](const FakeTree& tree) { return receiverFindings("/dev/ttyACM0", tree.roots); });
}

// These findings concern where the program runs and take no port. Environment variables tell
// Flatpak and snap; the kernel's release text tells WSL, where an ending of WSL2 means the second
// kind and an ending of Microsoft the first.
TEST(Neighbours, TheSystemsSandboxesAndWsl) {
    const Row rows[] = {
        {"a plain Linux", [](FakeTree&) {}, ""},
        {"Flatpak", [](FakeTree& t) { t.roots.environment["FLATPAK_ID"] = "org.example.Quillmate"; },
         "running inside Flatpak (org.example.Quillmate): serial devices reach it only with --device=all"},
        {"snap", [](FakeTree& t) { t.roots.environment = {{"SNAP", "/snap/quillmate/7"}, {"SNAP_NAME", "quillmate"}}; },
         "running inside a snap (quillmate)"},
        {"WSL2", [](FakeTree& t) { FakeTree::write(t.roots.proc / "sys/kernel/osrelease", "5.15.153.1-microsoft-standard-WSL2"); },
         "running under WSL2: the receiver reaches it through usbipd-win"},
        {"WSL1", [](FakeTree& t) { FakeTree::write(t.roots.proc / "sys/kernel/osrelease", "4.4.0-19041-Microsoft"); },
         "running under WSL1"},
        {"WSL1 told by /proc/version",
         [](FakeTree& t) {
             // With osrelease gone, the kernel's version line is the second source and must give
             // the same answer. When that does not help either, as in the next row, the result is
             // unknown and not a plain Linux.
             fs::remove(t.roots.proc / "sys/kernel/osrelease");
             FakeTree::write(t.roots.proc / "version", "Linux version 4.4.0-19041-Microsoft (Microsoft@Microsoft.com)");
         },
         "running under WSL1"},
        {"neither readable", [](FakeTree& t) { fs::remove(t.roots.proc / "sys/kernel/osrelease"); },
         "whether this runs under WSL is unknown", false, true},
    };
    expectFindings(rows, [](const FakeTree& tree) { return systemFindings(tree.roots); });
}

TEST(Neighbours, CheckSaysALineAFindingOrOneLineForNothing) {
    const cli::CheckedReceiver acm{"COM65", "/dev/ttyACM0", "1d6b:0104", "PW-00417"};
    const cli::CheckOutcome clear = cli::checkText({}, {{acm, {}}});
    EXPECT_TRUE(clear.clear);
    EXPECT_EQ(clear.text, "Nothing stands in the way of a re-flash (looked at COM65 (/dev/ttyACM0) and the system).\n");
    EXPECT_EQ(cli::checkText({}, {}).text,
              "Nothing stands in the way of a re-flash (looked at the system; no receiver is plugged in).\n");
    // Both flags are false and the way is still not clear: a finding counts against it unless its
    // fourth value, used further down, marks it as mere information. System lines come before
    // receiver lines.
    const cli::CheckOutcome found = cli::checkText({{"running under WSL2: …", false, false}}, {{acm, {{"gpsd's rule …", false, false}}}});
    EXPECT_FALSE(found.clear);
    EXPECT_EQ(found.text, "system: running under WSL2: …\nCOM65 (/dev/ttyACM0): gpsd's rule …\n");
    // An unknown is not a clear path.
    EXPECT_FALSE(cli::checkText({{"whether this runs under WSL is unknown", false, true}}, {}).clear);
    // What is only worth knowing is said, and the way stays clear: the line saying so follows.
    const cli::CheckOutcome informed = cli::checkText({}, {{acm, {{"its model has also been COM66 …", false, false, true}}}});
    EXPECT_TRUE(informed.clear);
    EXPECT_EQ(informed.text, "COM65 (/dev/ttyACM0): its model has also been COM66 …\n"
                             "Nothing stands in the way of a re-flash (looked at COM65 (/dev/ttyACM0) and the system).\n");
    // A finding that is merely worth knowing does not cancel another that stands in the way. Both
    // are printed in the order given, and the closing line of the clear case stays out.
    const cli::CheckOutcome mixed =
        cli::checkText({}, {{acm, {{"its model has also been COM66 …", false, false, true}, {"gpsd's rule …", false, false}}}});
    EXPECT_FALSE(mixed.clear);
    EXPECT_EQ(mixed.text, "COM65 (/dev/ttyACM0): its model has also been COM66 …\nCOM65 (/dev/ttyACM0): gpsd's rule …\n");
}

TEST(Neighbours, TheUdevRuleForAReceiver) {
    // With a serial number the rule is for that one receiver. The parts with == must all match;
    // those with = and += are what the rule then does, which is to mark the port for ModemManager
    // and to tag it for the logged-in user.
    EXPECT_EQ(cli::udevRuleText("1d6b:0104", "PW-00417"),
              "# Quillmate: ModemManager keeps away from the GPS receiver 1d6b:0104 with serial number PW-00417, and the "
              "logged-in user may open it without joining dialout.\n"
              "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"1d6b\", ATTRS{idProduct}==\"0104\", ATTRS{serial}==\"PW-00417\", "
              "ENV{ID_MM_DEVICE_IGNORE}=\"1\", TAG+=\"uaccess\"\n");
    // Every one of the model; a serial number udev cannot quote matches the model too.
    for (const char* serial : {"", "PW\"1"})
        EXPECT_EQ(cli::udevRuleText("0403:6001", serial),
                  "# Quillmate: ModemManager keeps away from the GPS receiver 0403:6001 (every one of this model), and the "
                  "logged-in user may open it without joining dialout.\n"
                  "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                  "ENV{ID_MM_DEVICE_IGNORE}=\"1\", TAG+=\"uaccess\"\n");
}

// The rule's install command names the receiver as the user did: a usb: name still finds it
// after a re-plug gave it another COM number.
TEST(Neighbours, TheUdevRuleIsInstalledForTheReceiverAsNamed) {
    const std::string tail = " | sudo tee /etc/udev/rules.d/70-quillmate.rules, then sudo udevadm control --reload, and "
                             "plug the receiver in again\n";
    // An empty name leaves --port out altogether. The last path has a space in it and comes back
    // in single quotes, so that a shell takes it as one argument; the names without a space stay
    // bare.
    for (const auto& [port, command] : std::vector<std::pair<std::string, std::string>>{
             {"", "quillmate-cli --udev-rule"},
             {"usb:PW-00417", "quillmate-cli --udev-rule --port usb:PW-00417"},
             {"COM65", "quillmate-cli --udev-rule --port COM65"},
             {"/dev/serial/by-id/usb-Pathwren GPS", "quillmate-cli --udev-rule --port '/dev/serial/by-id/usb-Pathwren GPS'"}})
        EXPECT_EQ(cli::udevInstallHint(port), "quillmate-cli: to install it: " + command + tail);
}

// The receivers looked at: every USB one listed, or those named, Auto as the one it picks;
// a port of another machine is no receiver of this one.
TEST(Neighbours, TheReceiversLookedAt) {
    std::vector<ListedPort> listed(3);
    listed[0] = {1, "/dev/ttyS0", "built-in", "", "", "", "", "free", ""};
    listed[1] = {33, "/dev/ttyUSB0", "USB serial", "0403:6001", "", "", "FT1", "free", "1-2"};
    listed[2] = {65, "/dev/ttyACM0", "USB ACM", "1d6b:0104", "", "", "PW-00417", "free", "1-1"};
    std::string problem;
    // No targets given means the USB receivers in the list: of three ports two remain, as ttyS0
    // has no USB id. The 65 is Auto's pick and plays no part, since Auto was not named.
    const auto every = cli::receiversToCheck({}, listed, 65, problem);
    ASSERT_TRUE(every);
    ASSERT_EQ(every->size(), 2u);
    EXPECT_EQ((*every)[0].device, "/dev/ttyUSB0");
    EXPECT_EQ((*every)[1].usbSerial, "PW-00417");
    const auto named = cli::receiversToCheck({PortTarget::automatic(), PortTarget::comPort(66), PortTarget::devicePort("/dev/ttyAMA0")},
                                             listed, 33, problem);
    ASSERT_TRUE(named);
    ASSERT_EQ(named->size(), 3u);
    EXPECT_EQ((*named)[0].name, "COM33");
    EXPECT_EQ((*named)[0].usbId, "0403:6001");
    // COM numbers follow the device names: 65 is ttyACM0, so 66 gives ttyACM1 although the list
    // has no such entry.
    EXPECT_EQ((*named)[1].device, "/dev/ttyACM1");  // named, not plugged in: looked at all the same
    EXPECT_EQ((*named)[2].name, "/dev/ttyAMA0");
    // A pick of 0 stands for no receiver found. The call then fails with a text for the user,
    // where an empty list could be read as nothing standing in the way.
    EXPECT_FALSE(cli::receiversToCheck({PortTarget::automatic()}, listed, 0, problem));
    EXPECT_EQ(problem, "Auto finds no receiver (see --list-ports)");
    std::string why;
    const auto remote = resolvePortTarget("rfc2217://10.0.0.5:3377", why);
    ASSERT_TRUE(remote) << why;
    EXPECT_FALSE(cli::receiversToCheck({*remote}, listed, 0, problem));
    EXPECT_EQ(problem, "rfc2217://10.0.0.5:3377 is not a device of this computer: check it on the one it is plugged into");
    // A receiver named by its USB serial number is looked at where it is plugged in now.
    const auto bySerial = resolvePortTarget("usb:pw-00417", why);
    ASSERT_TRUE(bySerial) << why;
    EXPECT_TRUE(bySerial->opensByIndex());  // on the system's port, as Auto's receiver
    // The name was typed in small letters and the list has PW-00417, so the match ignores case.
    // The pick of 0 does not matter, as the serial number leads to the port without Auto.
    const auto found = cli::receiversToCheck({*bySerial}, listed, 0, problem);
    ASSERT_TRUE(found) << problem;
    EXPECT_EQ(found->front().name, "COM65");
    // Resolving a serial number succeeds with no such receiver plugged in, as it is not given the
    // list. The failure comes when the list is searched, and its text names the number asked for.
    EXPECT_FALSE(cli::receiversToCheck({*resolvePortTarget("usb:PW-00418", why)}, listed, 0, problem));
    EXPECT_EQ(problem, "no receiver with USB serial PW-00418 is plugged in");
}

// Why a port that is already gone vanished: a brltty rule for its model, nothing for another
// model or a model not known.
TEST(Neighbours, WhyAReceiverVanishesIsReadForItsModel) {
    FakeTree tree;
    FakeTree::write(tree.roots.rulesFolders[1] / "85-brltty.rules", "ENV{PRODUCT}==\"1d6b/104/*\", GOTO=\"brltty_usb_run\"");
    // The port may be gone by now, so the lookup goes by the USB id alone and takes no device
    // path. An empty id, tried last, must find nothing even though a brltty rule is there.
    const auto found = vanishingFindings("1d6b:0104", tree.roots);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.front().text.starts_with("brltty's rule " + (tree.roots.rulesFolders[1] / "85-brltty.rules").string() +
                                               " claims 1d6b:0104: brltty takes the interface away"))
        << found.front().text;
    EXPECT_TRUE(vanishingFindings("0403:6001", tree.roots).empty());
    EXPECT_TRUE(vanishingFindings("", tree.roots).empty());
}

TEST(Neighbours, CheckAndRuleRunNoSession) {
    EXPECT_TRUE(cli::parseArguments({"--check", "--port", "COM65"}).options->check);
    EXPECT_TRUE(cli::parseArguments({"--udev-rule"}).options->udevRule);
    // The pairs cover options that belong to a session and the two commands given together. --port
    // is accepted beside --check above, so the parser refuses particular company and not a second
    // option as such.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--check", "--watch"}, {"--check", "--udev-rule"}, {"--udev-rule", "--report", "r.json"}, {"--check", "--identify"}})
        EXPECT_NE(cli::parseArguments(arguments).error.find("runs no session: give it alone or with --port"), std::string::npos)
            << arguments[0] << " " << arguments[1];
}

// Every finding at once, as --check prints them (the fake tree's root cut from its paths).
TEST(Neighbours, EveryFindingAtOnceALineEach) {
    // The causes are set together to show that one does not hide another: two lines for the system
    // and four for the receiver. The text is compared whole, where the tables above look for a
    // piece.
    FakeTree tree;
    tree.roots.environment["FLATPAK_ID"] = "org.example.Quillmate";
    FakeTree::write(tree.roots.proc / "sys/kernel/osrelease", "5.15.153.1-microsoft-standard-WSL2");
    FakeTree::write(tree.roots.proc / "812/comm", "ModemManager");
    tree.tty("ttyACM1", "1-1:1.2", "166:1");
    FakeTree::write(tree.roots.rulesFolders[1] / "85-brltty.rules", "ENV{PRODUCT}==\"1d6b/104/*\", GOTO=\"brltty_usb_run\"");
    FakeTree::write(tree.roots.rulesFolders[1] / "60-gpsd.rules", "ATTRS{idVendor}==\"1d6b\", ATTRS{idProduct}==\"0104\"");
    FakeTree::write(tree.roots.proc / "640/comm", "gpsd");
    tree.status(false);
    const cli::CheckedReceiver acm{"COM65", "/dev/ttyACM0", "1d6b:0104", "PW-00417"};
    const cli::CheckOutcome outcome =
        cli::checkText(systemFindings(tree.roots), {{acm, receiverFindings("/dev/ttyACM0", tree.roots)}});
    std::string text = outcome.text;
    // The rules' paths carry the fake tree's root in front; cutting it leaves
    // /usr/lib/udev/rules.d as on a real system. The search starts over after each cut and ends
    // when the root is no longer found, so later occurrences go as well as the first.
    for (std::size_t at; (at = text.find(tree.root.string())) != std::string::npos;) text.erase(at, tree.root.string().size());
    EXPECT_FALSE(outcome.clear);
    EXPECT_EQ(text,
              "system: running inside Flatpak (org.example.Quillmate): serial devices reach it only with --device=all, and a "
              "receiver that re-enumerates during a re-flash may be lost; give it the devices: flatpak override --user "
              "--device=all org.example.Quillmate\n"
              "system: running under WSL2: the receiver reaches it through usbipd-win, whose attach is lost at every re-plug "
              "and after sleep, so a receiver that re-enumerates during a re-flash is lost; attach it for good, in Windows: "
              "usbipd attach --wsl --auto-attach --busid BUSID\n"
              "COM65 (/dev/ttyACM0): ModemManager would probe it with AT commands (its interface declares them, and it has 2 "
              "serial ports): a probe during a re-flash breaks the transfer and can leave the module without firmware; keep "
              "it away: quillmate-cli --udev-rule (install it as the README says)\n"
              "COM65 (/dev/ttyACM0): brltty's rule /usr/lib/udev/rules.d/85-brltty.rules claims 1d6b:0104: brltty takes the "
              "interface away within seconds of a plug-in, so the port vanishes during a re-flash; mask the rule: sudo ln -s "
              "/dev/null /etc/udev/rules.d/85-brltty.rules && sudo udevadm control --reload, then re-plug\n"
              "COM65 (/dev/ttyACM0): gpsd's rule /usr/lib/udev/rules.d/60-gpsd.rules hands 1d6b:0104 to gpsd (gpsd is "
              "running): gpsd holds the port, so a re-flash cannot open it; stop it for the re-flash: sudo systemctl stop "
              "gpsd.socket gpsd\n"
              "COM65 (/dev/ttyACM0): this process may not open /dev/ttyACM0 (group dialout, mode 0660): /etc/group lists "
              "pilot in dialout, but this login's processes started before that; log in again (or run it under newgrp "
              "dialout)\n");
}

// A daemon that took the port by itself is named with what frees it; any other holder as before.
TEST(Neighbours, ABusyPortHeldByADaemonSaysHowToFreeIt) {
    // The holder is matched by its full program name: gpsdctl begins with gpsd and still gets the
    // plain sentence, as minicom does. For gpsd the command names the socket unit too, since that
    // unit could start the daemon again.
    const std::pair<const char*, const char*> rows[] = {
        {"gpsd (pid 640)", "/dev/ttyUSB0: busy, held by gpsd (pid 640); stop it for the re-flash: sudo systemctl stop gpsd.socket gpsd"},
        {"ModemManager (pid 812)",
         "/dev/ttyUSB0: busy, held by ModemManager (pid 812); stop it for the re-flash: sudo systemctl stop ModemManager (to "
         "keep it away from this receiver for good: quillmate-cli --udev-rule)"},
        {"brltty (pid 77)",
         "/dev/ttyUSB0: busy, held by brltty (pid 77); stop it for the re-flash: sudo systemctl stop brltty-udev brltty "
         "(quillmate-cli --check names the rule to mask)"},
        {"minicom (pid 42)", "/dev/ttyUSB0: busy, held by minicom (pid 42)"},
        {"gpsdctl (pid 9)", "/dev/ttyUSB0: busy, held by gpsdctl (pid 9)"},
    };
    for (const auto& [holder, sentence] : rows) EXPECT_EQ(openFailureHint("/dev/ttyUSB0", EBUSY, holder), sentence);
}

}  // namespace
