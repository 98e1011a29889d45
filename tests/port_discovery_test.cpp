// Auto: the receiver found through the serial-device map, and the COM table it reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/discovery/com_port_table.h"
#include "link/discovery/linux/linux_serial_device_map.h"
#include "link/discovery/port_discovery.h"
#include "link/network/rfc2217_transport.h"
#include "runtime/session_port.h"
#include "support/virtual_link.h"

namespace quillmate {
namespace {

// One lookup and its expected outcome. `selected` is the selector's index: 0 is Auto, -1 no
// choice, and 7 stands for COM7 itself. `entries` is sorted by key, so the order in which a case
// lists its devices has no effect.
struct DiscoveryCase {
    const char* name;
    int selected;
    std::map<std::string, std::string, std::less<>> entries;
    int expected;
    const char* deviceName;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DiscoveryCase; a failure then prints the case name.
void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

using DiscoveryFixture = testing::VirtualLink;

// The COM number the session's lookup gives, -1 for none.
int comFound(SessionContext& context) {
    std::string problem;
    const std::optional<PortTarget> port = discoverPort(context, problem);
    // A port that was found but has no COM number gives 0, which keeps it apart from -1, no port
    // at all.
    return port ? port->comNumber().value_or(0) : -1;
}

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, FollowsTheSearchOrder) {
    const DiscoveryCase& c = GetParam();
    DiscoveryFixture f;
    f.selector.index = c.selected;
    f.map.entries = c.entries;
    // A stale name is set first, so the check below shows that the lookup replaced or cleared it.
    f.context.line.deviceNamed("previous");
    EXPECT_EQ(comFound(f.context), c.expected);
    EXPECT_EQ(f.context.line.portDeviceName(), c.deviceName);
    // Holds on every path: the map is closed again after a failed search too.
    EXPECT_FALSE(f.map.isOpen);
}

// One device of each driver family. The USBSER family is searched first, so Auto gives COM4
// although COM3 is the lower number.
const std::map<std::string, std::string, std::less<>> kBoth = {{"\\Device\\USBSER001", "COM4"},
                                                                 {"\\Device\\VCP0", "COM3"}};

// The last column is what the line keeps as device name: empty when the map was not searched, the
// full name on a hit, and the bare "VCP" after a search that found nothing, VCP being the family
// tried last. In the malformed case COMX, CO5 and COM-3 are each passed over and the search goes
// on to VCP1, giving 21.
INSTANTIATE_TEST_SUITE_P(
    Maps, Discovery,
    ::testing::Values(
        DiscoveryCase{"picked_by_hand", 7, kBoth, 7, ""},
        DiscoveryCase{"nothing_selected", -1, kBoth, -1, ""},
        DiscoveryCase{"usbser_beats_vcp", 0, kBoth, 4, "USBSER001"},
        DiscoveryCase{"lowest_digit_wins", 0, {{"\\Device\\VCP7", "COM9"}, {"\\Device\\VCP3", "COM8"}}, 8, "VCP3"},
        DiscoveryCase{"only_vcp2", 0, {{"\\Device\\VCP2", "COM12"}}, 12, "VCP2"},
        DiscoveryCase{"eleventh_usbser_not_found", 0, {{"\\Device\\USBSER010", "COM9"}}, -1, "VCP"},
        DiscoveryCase{"other_drivers_only", 0, {{"\\Device\\Serial0", "COM1"}, {"\\Device\\ProlificSerial0", "COM2"}}, -1, "VCP"},
        DiscoveryCase{"malformed_text_is_skipped", 0,
                      {{"\\Device\\USBSER000", "COMX"}, {"\\Device\\USBSER001", "CO5"}, {"\\Device\\VCP0", "COM-3"},
                       {"\\Device\\VCP1", "COM21"}},
                      21, "VCP1"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A port on another machine is taken as picked, like a COM port picked by hand: the map is
// not read and the line keeps no device name.
TEST(DiscoveryTarget, APortOnAnotherMachineIsTakenAsPicked) {
    DiscoveryFixture f;
    f.map.entries = kBoth;
    const PortTarget far = PortTarget::addressed(kRfc2217Transport, "rfc2217://127.0.0.1:3377");
    FixedPortSelector picked(far);
    SessionContext context{{f.port, f.clock, f.pump, f.log, f.progress, picked, f.map}};
    context.line.deviceNamed("USBSER001");
    std::string problem;
    EXPECT_EQ(discoverPort(context, problem), far);
    EXPECT_EQ(context.line.portDeviceName(), "");
    // Counts opens, because a map opened and closed again would also look closed.
    EXPECT_EQ(f.map.opens, 0);
}

// A receiver named by its USB serial number is said under the name Auto would find its COM
// port under; one the system does not have is said as such, with no device name kept.
TEST(DiscoveryTarget, AReceiverNamedBySerialIsSaidAsAutoSaysItsPort) {
    DiscoveryFixture f;
    f.map.entries = kBoth;
    EXPECT_EQ(receiverDeviceName(f.map, 3), "VCP0");
    EXPECT_EQ(receiverDeviceName(f.map, 4), "USBSER001");
    EXPECT_EQ(receiverDeviceName(f.map, 5), "");
    EXPECT_FALSE(f.map.isOpen);
    std::string why;
    // The name resolves to a target even though no such receiver is plugged in; its absence only
    // comes out in discoverPort.
    FixedPortSelector picked(*resolvePortTarget("usb:QM-NO-SUCH-RECEIVER", why));
    SessionContext context{{f.port, f.clock, f.pump, f.log, f.progress, picked, f.map}};
    context.line.deviceNamed("USBSER001");
    std::string problem;
    EXPECT_FALSE(discoverPort(context, problem));
    EXPECT_EQ(problem, "no receiver with USB serial QM-NO-SUCH-RECEIVER is plugged in");
    EXPECT_EQ(context.line.portDeviceName(), "");
}

TEST(DiscoveryMap, AnUnreadableMapGivesMinusOneAndLeavesTheDeviceName) {
    DiscoveryFixture f;
    f.map.openable = false;
    f.context.line.deviceNamed("USBSER003");
    EXPECT_EQ(comFound(f.context), -1);
    // Unlike a search that finds nothing, which leaves "VCP", a map that cannot be opened leaves
    // the earlier name untouched.
    EXPECT_EQ(f.context.line.portDeviceName(), "USBSER003");
}

TEST(LinuxDeviceMap, ReadsTheTtyClassTreeIntoBothFamilies) {
    // The process id keeps test runs going on at the same time out of each other's tree.
    const auto root = std::filesystem::temp_directory_path() / ("quillmate-tty-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    for (const char* name : {"ttyS0", "ttyUSB0", "ttyUSB4", "ttyACM2", "ttyACM12", "ttyUSB10"})
        std::filesystem::create_directories(root / name);
    LinuxSerialDeviceMap map(root);
    ASSERT_TRUE(map.open());
    EXPECT_TRUE(map.hasEntry("\\Device\\USBSER002"));
    // ttyACM devices start at COM65, so ttyACM2 is 65 + 2 = 67; ttyUSB devices start at COM33, so
    // ttyUSB4 below is 33 + 4 = 37.
    EXPECT_EQ(map.readText("\\Device\\USBSER002"), "COM67");
    EXPECT_EQ(map.readText("\\Device\\VCP4"), "COM37");
    EXPECT_FALSE(map.hasEntry("\\Device\\VCP1"));
    // ttyACM12 is in the tree, but its number is not simply appended to "USBSER00".
    EXPECT_FALSE(map.hasEntry("\\Device\\USBSER0012"));

    DiscoveryFixture f;
    SessionContext context{{f.port, f.clock, f.pump, f.log, f.progress, f.selector, map}};
    // ttyUSB0 is present as well, yet the ttyACM device wins because its family is searched first.
    EXPECT_EQ(comFound(context), 67);
    EXPECT_EQ(context.line.portDeviceName(), "USBSER002");
    EXPECT_EQ(comDevicePath(67), "/dev/ttyACM2");
    std::filesystem::remove_all(root);

    LinuxSerialDeviceMap missing(root / "absent");
    EXPECT_FALSE(missing.open());
}

TEST(ComPortTable, MapsBothWaysAndKnowsItsLimits) {
    EXPECT_EQ(comDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(comDevicePath(33), "/dev/ttyUSB0");
    EXPECT_EQ(comDevicePath(96), "/dev/ttyACM31");
    // The pseudo-terminals take the rest of the table from COM97 on: number n is COM 97 + n, so
    // 158 lands on 255, the last entry.
    EXPECT_EQ(comDevicePath(97), "/dev/pts/0");
    EXPECT_EQ(comDevicePath(255), "/dev/pts/158");
    EXPECT_FALSE(comDevicePath(256).has_value());
    EXPECT_FALSE(comDevicePath(0).has_value());
    EXPECT_EQ(comNumberOfDevice("/dev/pts/3"), 100);
    EXPECT_EQ(comNumberOfDevice("/dev/ttyUSB1"), 34);
    // This would be 97 + 159 = 256, one past the table.
    EXPECT_FALSE(comNumberOfDevice("/dev/pts/159").has_value());
    // A leading zero is refused, so two spellings cannot share one COM number.
    EXPECT_FALSE(comNumberOfDevice("/dev/ttyUSB01").has_value());
    EXPECT_FALSE(comNumberOfDevice("/dev/null").has_value());
}

}  // namespace
}  // namespace quillmate
