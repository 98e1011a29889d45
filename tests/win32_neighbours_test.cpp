// The receiver's neighbours on Windows under Wine, over a serial-device map and an Enum key
// the test writes and an exclusive open it answers: each finding present and absent, a
// source that cannot be read said as unknown; and the USB location the listing shows.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "cli/neighbours_check.h"
#include "cli/port_list_text.h"
#include "link/discovery/win32/windows_neighbours.h"

namespace quillmate {
namespace {

// Each test builds its world under this per-user key: a SERIALCOMM map of device names to COM
// ports and an Enum tree of USB devices, filled in by FakeRegistry and read back through its
// sources. A row or test changes one thing in that world and then checks the findings or the
// listing. The root is one fixed path, so two FakeRegistry objects alive at once, in one process
// or two, would erase each other's keys.
const std::wstring kTestRoot = L"Software\\Quillmate\\Tests\\Neighbours";
// The expected texts are derived from this instance path: VID_1546&PID_01A7 is printed as
// 1546:01a7, in lower case, and the last part, 5A3F0021, is the serial number in --port
// usb:5A3F0021. Changing it means changing those texts too.
const std::wstring kOwnDevice = L"USB\\VID_1546&PID_01A7\\5A3F0021";

// One CDC-ACM receiver, 1546:01a7 with serial number 5A3F0021, served by usbser as COM5
// (\Device\USBSER000) at Port_#0004.Hub_#0002, beside the built-in COM1; its port opens.
struct FakeRegistry {
    // The open callback captures this, so a copied or moved FakeRegistry would still record into
    // the old object; build it in place, as the tests do. The closing false is underWine: it is
    // fixed here so that the rows about a held port expect the same finding even when the tests
    // themselves run under Wine.
    WindowsNeighbourSources sources{{HKEY_CURRENT_USER, kTestRoot + L"\\SERIALCOMM", kTestRoot + L"\\Enum"},
                                    [this](int com) {
                                        // The number is recorded before the answer is given, so a
                                        // refused open counts as an open too.
                                        opened.push_back(com);
                                        return openAnswer;
                                    },
                                    false};
    // A Windows error code, with 0 for an open that succeeds. The callback reads it at the time of
    // the call, so a test may change it between two looks at the same registry.
    DWORD openAnswer = 0;
    std::vector<int> opened;

    FakeRegistry() {
        // A run that was cut short never reached the destructor, and its leftover devices would
        // show up as extra COM numbers of the model, so the tree is emptied before it is filled.
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot.c_str());
        mapEntry(L"\\Device\\Serial0", L"COM1");
        mapEntry(L"\\Device\\USBSER000", L"COM5");
        device(kOwnDevice, L"COM5", L"usbser", L"Port_#0004.Hub_#0002");
    }
    ~FakeRegistry() { RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot.c_str()); }

    // Creates the key with any missing parents, then writes one string value, replacing one of the
    // same name. A null name creates the key alone.
    static void set(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
        HKEY opened = nullptr;
        // In this helper a failed ASSERT returns from set() only: the test is marked failed but
        // carries on, with the value missing.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (kTestRoot + L"\\" + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &opened, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the terminating null: "COM5" is (4 + 1) * 2 = 10
        // bytes.
        if (name)
            RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(opened);
    }
    // Takes the key with everything beneath it, so removing a device also removes its Device
    // Parameters and the port name in there.
    static void remove(const std::wstring& key) { RegDeleteTreeW(HKEY_CURRENT_USER, (kTestRoot + L"\\" + key).c_str()); }
    static void mapEntry(const std::wstring& name, const std::wstring& port) { set(L"SERIALCOMM", name.c_str(), port); }
    // Deletes the value and leaves the SERIALCOMM key in place. That is the difference between a
    // receiver that is not plugged in, where the map can be read but lacks the port, and
    // remove(L"SERIALCOMM"), where the map cannot be read at all.
    static void removeMapEntry(const std::wstring& name) {
        HKEY map = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, (kTestRoot + L"\\SERIALCOMM").c_str(), 0, KEY_ALL_ACCESS, &map);
        RegDeleteValueW(map, name.c_str());
        RegCloseKey(map);
    }
    // A device instance as Windows records it, plugged in now or before.
    static void device(const std::wstring& instance, const std::wstring& port, const std::wstring& service,
                       const std::wstring& location) {
        set(L"Enum\\" + instance + L"\\Device Parameters", L"PortName", port);
        // An empty service or location leaves the value out altogether instead of storing an empty
        // string, which is how a row describes a device that lacks it.
        if (!service.empty()) set(L"Enum\\" + instance, L"Service", service);
        if (!location.empty()) set(L"Enum\\" + instance, L"LocationInformation", location);
    }
};

struct Row {
    const char* name;
    std::function<void(FakeRegistry&)> arrange;
    // A fragment to be found anywhere in the single finding's text, so a row may quote just the
    // part that matters to it.
    const char* says;  // empty: nothing found
    bool information = false;
    bool unknown = false;
    // The name the receiver is looked up by. Rows that take \Device\USBSER000 out of the map, or
    // the whole map away, pass \\.\COM5 instead, which still carries the COM number.
    std::string device = "\\Device\\USBSER000";
    ReceiverLook look = ReceiverLook::mayOpen;
    bool opens = true;  // the port is opened once to see whether another program holds it
};

TEST(Win32Neighbours, EachFindingPresentAndAbsentAndUnreadableSourcesSaidAsUnknown) {
    // Two more receivers of the same model, differing in serial number. COM9 is written before
    // COM6, while the expected text names COM6 first. One of them has the same USB location as the
    // receiver under test and is still expected in the list.
    const auto renumbered = [](FakeRegistry&) {
        FakeRegistry::device(L"USB\\VID_1546&PID_01A7\\5A3F0100", L"COM9", L"usbser", L"Port_#0001.Hub_#0002");
        FakeRegistry::device(L"USB\\VID_1546&PID_01A7\\5A3F0099", L"COM6", L"usbser", L"Port_#0004.Hub_#0002");
    };
    // The values after the text fill Row's fields in order: information, unknown, device, look,
    // opens. So true, false, "\\\\.\\COM5" means information, not unknown, looked up by COM
    // number, with the look and the single expected open left at their defaults.
    const Row rows[] = {
        {"nothing in the way", [](FakeRegistry&) {}, ""},
        {"the model had other numbers before", renumbered,
         "receivers of this model (1546:01a7) have also been COM6 and COM9 on this computer: Windows gives each serial "
         "number a COM number of its own, so a script that names COM5 reaches another receiver or none; name this one by "
         "its serial number: --port usb:5A3F0021",
         true},
        {"the model had other numbers, this one has no serial number",
         [&](FakeRegistry& r) {
             renumbered(r);
             // The old instance has to go first, or two devices would name COM5. The new one's
             // last part, with its & signs, is an identifier Windows makes up for a device that
             // reports no serial number, so there is none to advise in --port.
             FakeRegistry::remove(L"Enum\\" + kOwnDevice);
             FakeRegistry::device(L"USB\\VID_1546&PID_01A7\\5&2B3C4D5E&0&2", L"COM5", L"usbser", L"");
         },
         "by the USB socket it is in, so a script that names COM5 breaks in another socket; keep it in this socket, or "
         "leave the port on Auto",
         true},
        {"only another model had other numbers",
         [](FakeRegistry&) { FakeRegistry::device(L"FTDIBUS\\VID_0403+PID_6001+FT4ABCDEA\\0000", L"COM7", L"FTDIBUS", L""); },
         ""},
        {"a driver whose name Auto does not look for",
         [](FakeRegistry&) {
             // The port keeps its number and changes only its device name and driver: COM5 moves
             // from USBSER000 to Silabser0, and set() overwrites usbser with silabser.
             FakeRegistry::removeMapEntry(L"\\Device\\USBSER000");
             FakeRegistry::mapEntry(L"\\Device\\Silabser0", L"COM5");
             FakeRegistry::set(L"Enum\\" + kOwnDevice, L"Service", L"silabser");
         },
         "served by silabser as \\Device\\Silabser0, a name Auto does not look for: a re-flash left on Auto passes this "
         "receiver by; name it: --port usb:5A3F0021 (or --port COM5)",
         true, false, "\\\\.\\COM5"},
        {"an eleventh receiver of usbser's", [](FakeRegistry&) {
             // The service stays usbser here, so the finding rests on the device name alone:
             // counted from USBSER000, USBSER010 is the eleventh.
             FakeRegistry::removeMapEntry(L"\\Device\\USBSER000");
             FakeRegistry::mapEntry(L"\\Device\\USBSER010", L"COM5");
         },
         "served by usbser as \\Device\\USBSER010, a name Auto does not look for", true, false, "\\\\.\\COM5"},
        {"the device names no driver",
         [](FakeRegistry&) {
             HKEY own = nullptr;
             RegOpenKeyExW(HKEY_CURRENT_USER, (kTestRoot + L"\\Enum\\" + kOwnDevice).c_str(), 0, KEY_ALL_ACCESS, &own);
             // Only the Service value goes. The device still names COM5 through its Device
             // Parameters, so the finding can say which device it is, unlike the row where the
             // whole device is removed.
             RegDeleteValueW(own, L"Service");
             RegCloseKey(own);
         },
         "which driver serves it is unknown (its device USB\\VID_1546&PID_01A7\\5A3F0021 names none)", true, true},
        {"another program holds the port", [](FakeRegistry& r) { r.openAnswer = ERROR_ACCESS_DENIED; },
         "another program holds COM5 (Windows refused an exclusive open: access denied): a re-flash cannot open it; close "
         "that program (a terminal, a GPS or map program, another flasher), then check again"},
        {"another program shares none of it", [](FakeRegistry& r) { r.openAnswer = ERROR_SHARING_VIOLATION; },
         "another program holds COM5 (Windows refused an exclusive open: a sharing violation): a re-flash cannot open it"},
        {"held, but the look before a session opens nothing", [](FakeRegistry& r) { r.openAnswer = ERROR_ACCESS_DENIED; }, "",
         false, false, "\\Device\\USBSER000", ReceiverLook::readOnly, false},
        {"under Wine, which opens a held port all the same", [](FakeRegistry& r) { r.sources.underWine = true; },
         "whether another program holds COM5 is unknown: Wine lets a second program open a port another one holds", false,
         true},
        {"the open fails otherwise", [](FakeRegistry& r) { r.openAnswer = ERROR_GEN_FAILURE; },
         "whether another program holds COM5 is unknown (an exclusive open failed: Windows error 31)", false, true},
        {"not plugged in", [](FakeRegistry&) { FakeRegistry::removeMapEntry(L"\\Device\\USBSER000"); },
         "COM5 is not among Windows' serial ports now: nothing to re-flash; plug the receiver in (quillmate-cli --list-ports "
         "shows what is)",
         false, false, "\\\\.\\COM5", ReceiverLook::mayOpen, false},
        {"the serial-device map unreadable", [](FakeRegistry&) { FakeRegistry::remove(L"SERIALCOMM"); },
         "whether COM5 is plugged in, and under which name, is unknown (HKCU\\Software\\Quillmate\\Tests\\Neighbours\\SERIALCOMM "
         "cannot be read)",
         false, true, "\\\\.\\COM5"},
        {"the Enum key unreadable", [](FakeRegistry&) { FakeRegistry::remove(L"Enum"); },
         "which USB device COM5 is, its driver and the COM numbers its model had before are unknown "
         "(HKCU\\Software\\Quillmate\\Tests\\Neighbours\\Enum cannot be read)",
         true, true},
        {"no device of the Enum key names the port", [](FakeRegistry&) { FakeRegistry::remove(L"Enum\\" + kOwnDevice); },
         "(no device under HKCU\\Software\\Quillmate\\Tests\\Neighbours\\Enum names it)", true, true},
        {"a built-in port", [](FakeRegistry&) {}, "", false, false, "\\Device\\Serial0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new registry for each row wipes and refills the tree, so no row sees what an earlier
        // one arranged.
        FakeRegistry registry;
        row.arrange(registry);
        const std::vector<PathFinding> findings = receiverFindings(row.device, registry.sources, row.look);
        // The count is checked apart from the findings, because an open can happen without a trace
        // in them. Under Wine the port is still expected to be opened once, although the answer
        // settles nothing; a port missing from the map, or a readOnly look, must not open it.
        EXPECT_EQ(registry.opened.size(), row.opens ? 1u : 0u);
        // A row that expects silence reports every finding as a failure of its own, then skips the
        // checks below, which read findings[0].
        if (!*row.says) {
            for (const PathFinding& finding : findings) ADD_FAILURE() << finding.text;
            continue;
        }
        // This ASSERT ends the whole test, so the rows after a wrong count are not run.
        ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? "" : findings.front().text + " | " + findings.back().text);
        EXPECT_NE(findings[0].text.find(row.says), std::string::npos) << findings[0].text;
        EXPECT_FALSE(findings[0].unsafe);  // an exclusive open keeps every other program out of a re-flash under way
        EXPECT_EQ(findings[0].information, row.information);
        EXPECT_EQ(findings[0].unknown, row.unknown);
    }
}

// What is only worth knowing leaves --check's status at 0, with the line that nothing stands
// in the way after it; a finding in the way makes it 1.
TEST(Win32Neighbours, InformationAloneLeavesTheWayClear) {
    FakeRegistry registry;
    FakeRegistry::device(L"USB\\VID_1546&PID_01A7\\5A3F0099", L"COM6", L"usbser", L"");
    const cli::CheckedReceiver receiver{"COM5", "\\Device\\USBSER000", "1546:01a7", "5A3F0021"};
    const cli::CheckOutcome informed = cli::checkText({}, {{receiver, receiverFindings(receiver.device, registry.sources, ReceiverLook::mayOpen)}});
    EXPECT_TRUE(informed.clear);
    EXPECT_EQ(informed.text,
              "COM5 (\\Device\\USBSER000): receivers of this model (1546:01a7) have also been COM6 on this computer: Windows "
              "gives each serial number a COM number of its own, so a script that names COM5 reaches another receiver or "
              "none; name this one by its serial number: --port usb:5A3F0021\n"
              "Nothing stands in the way of a re-flash (looked at COM5 (\\Device\\USBSER000) and the system).\n");
    // The COM6 device is still registered, so what turns the outcome is the refused open alone.
    registry.openAnswer = ERROR_ACCESS_DENIED;
    const cli::CheckOutcome held = cli::checkText({}, {{receiver, receiverFindings(receiver.device, registry.sources, ReceiverLook::mayOpen)}});
    EXPECT_FALSE(held.clear);
    EXPECT_EQ(held.text.find("Nothing stands in the way"), std::string::npos) << held.text;
}

// The listing names each receiver's USB location as the Device Manager shows it (an FTDI
// port's is its USB device's), and a receiver named by its COM number is found in it.
TEST(Win32Neighbours, TheListingShowsWhereEachReceiverIsPluggedIn) {
    FakeRegistry registry;
    FakeRegistry::mapEntry(L"\\Device\\VCP0", L"COM7");
    FakeRegistry::device(L"FTDIBUS\\VID_0403+PID_6001+FT4ABCDEA\\0000", L"COM7", L"FTDIBUS", L"");
    // The location sits on the USB device, not on the FTDIBUS one. To find it, the reader has to
    // get from VID_0403+PID_6001+FT4ABCDEA to VID_0403&PID_6001\FT4ABCDE: other separators, and no
    // final A on the serial number.
    FakeRegistry::set(L"Enum\\USB\\VID_0403&PID_6001\\FT4ABCDE", L"LocationInformation", L"Port_#0001.Hub_#0003");
    // A driver's own name for its port, and a port no USB device names.
    FakeRegistry::mapEntry(L"\\Device\\Silabser0", L"COM8");
    FakeRegistry::device(L"USB\\VID_10C4&PID_EA60\\0001", L"COM8", L"silabser", L"Port_#0002.Hub_#0003");
    FakeRegistry::mapEntry(L"\\Device\\MxSer0", L"COM9");
    std::vector<ListedPort> listed = listSerialPorts(registry.sources.registry);
    // The built-in and usbser ports from the constructor plus the three added here; the indexes
    // below rely on this count and on the order COM1, COM5, COM7, COM8, COM9.
    ASSERT_EQ(listed.size(), 5u);
    // COM8 has a USB device in the Enum tree and COM9 has none, which is what separates the two
    // kinds.
    EXPECT_EQ(listed[3].kind, "USB serial");
    EXPECT_EQ(listed[4].kind, "serial");
    // Drops COM8 and COM9, so the formatted text below covers three ports.
    listed.resize(3);
    EXPECT_EQ(listed[0].usbLocation, "");  // COM1, built in
    EXPECT_EQ(listed[1].usbLocation, "Port_#0004.Hub_#0002");
    EXPECT_EQ(listed[2].usbLocation, "Port_#0001.Hub_#0003");
    // The 5 and USBSER000 become the arrow on COM5's line. COM1 has no USB device, so its line
    // goes straight from the kind to the state, without model, serial number or location.
    EXPECT_EQ(cli::formatPortList(listed, 5, "USBSER000"),
              "COM1  \\Device\\Serial0  built-in  [state unknown]\n"
              "COM5  \\Device\\USBSER000  USB ACM  1546:01a7  serial 5A3F0021  at Port_#0004.Hub_#0002  [state unknown]  <- Auto "
              "picks this one (found as USBSER000)\n"
              "COM7  \\Device\\VCP0  USB serial  0403:6001  serial FT4ABCDE  at Port_#0001.Hub_#0003  [state unknown]\n");
    std::string problem;
    // Only the number 5 is given; the device name and serial number checked below have to come
    // from the listing.
    const auto named = cli::receiversToCheck({PortTarget::comPort(5)}, listed, 0, problem);
    ASSERT_TRUE(named) << problem;
    EXPECT_EQ(named->front().device, "\\Device\\USBSER000");
    EXPECT_EQ(named->front().usbSerial, "5A3F0021");
}

}  // namespace
}  // namespace quillmate
