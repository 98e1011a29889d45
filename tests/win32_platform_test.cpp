// The Windows platform parts under Wine: the registry's serial-device map read from a key
// the test writes, and the serial port's answers where no device is.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "frontend/output_files.h"
#include "link/discovery/port_discovery.h"
#include "link/discovery/simulated_ports.h"
#include "link/discovery/simulated_receiver_scan.h"
#include "link/discovery/win32/usb_instances.h"
#include "link/discovery/win32/win32_serial_device_map.h"
#include "link/serial/win32/win32_serial_port.h"
#include "os/win32/win32_text.h"
#include "support/port_contract.h"
#include "support/simulated_port_harnesses.h"

namespace quillmate {
namespace {

const wchar_t* kTestKey = L"Software\\Quillmate\\Tests\\SERIALCOMM";

struct TestSerialComm {
    HKEY key = nullptr;
    TestSerialComm() {
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    }
    ~TestSerialComm() {
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    }
    void set(const std::wstring& name, const std::wstring& port) {
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                       static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    }
};

TEST(Win32SerialDeviceMap, AutoFindsTheReceiverAsTheSessionsLogExpects) {
    TestSerialComm map;
    map.set(L"\\Device\\Serial0", L"COM1");
    map.set(L"\\Device\\VCP0", L"COM7");
    map.set(L"\\Device\\USBSER000", L"COM5");
    Win32SerialDeviceMap registry(HKEY_CURRENT_USER, kTestKey);
    std::string deviceName;
    EXPECT_EQ(findReceiver(registry, deviceName), 5);
    EXPECT_EQ(deviceName, "USBSER000");  // "VCP found on COM5: [USBSER000]"
    EXPECT_EQ(receiverCandidates(registry), (std::vector<int>{5, 7}));
    ASSERT_TRUE(registry.open());
    EXPECT_TRUE(registry.hasEntry("\\Device\\Serial0"));
    EXPECT_FALSE(registry.hasEntry("\\Device\\USBSER001"));
    EXPECT_EQ(registry.readText("\\Device\\VCP0"), "COM7");
    registry.close();
    Win32SerialDeviceMap missing(HKEY_CURRENT_USER, L"Software\\Quillmate\\Tests\\Absent");
    EXPECT_EQ(findReceiver(missing, deviceName), -1);
}

TEST(Win32SerialPort, APortThatIsNotThereFailsToOpenAndEveryOtherCallSaysNotOpen) {
    Win32SerialPort port;
    EXPECT_EQ(port.open(-1, 16384, 16384), SerialPort::kIndexOutOfRange);
    EXPECT_EQ(port.open(255, 16384, 16384), SerialPort::kCannotOpen);  // COM256: no such port
    EXPECT_NE(port.lastOpenError(), 0u);
    const std::uint8_t probe[] = {'&', 'A', '\r', '\n'};
    std::uint8_t buffer[4];
    EXPECT_EQ(port.write(probe, 4), SerialPort::kNotOpen);
    EXPECT_EQ(port.read(buffer, 4), SerialPort::kNotOpen);
    EXPECT_EQ(port.bytesWaiting(), SerialPort::kNotOpen);
    EXPECT_EQ(port.setBaud(9600), SerialPort::kNotOpen);
    EXPECT_EQ(port.close(), SerialPort::kNotOpen);
    EXPECT_FALSE(port.reachesSimulatedReceiver());
}

TEST(Win32SerialPort, OnlyDeclaredPortsCountAsSimulatedReceivers) {
    _putenv("QUILLMATE_SIMULATED_PORTS=COM9;\\\\.\\com12");
    EXPECT_TRUE(leadsToSimulatedReceiver("COM9"));
    EXPECT_TRUE(leadsToSimulatedReceiver("COM12"));
    EXPECT_TRUE(leadsToSimulatedReceiver("\\\\.\\COM9"));
    EXPECT_FALSE(leadsToSimulatedReceiver("COM1"));
    _putenv("QUILLMATE_SIMULATED_PORTS=");
    EXPECT_FALSE(leadsToSimulatedReceiver("COM9"));
}

// A trace or report named like a device reaches that device from any folder: it is refused by
// its name, before anything opens it (an open of a COM port moves its lines).
TEST(Win32OutputFiles, DeviceNamesAreRefusedInAnyFolder) {
    for (const std::string path : {"COM1", "com7:", "NUL", "CON", "LPT1", "\\\\.\\COM12", "reports\\AUX", "C:\\reports\\nul.txt"})
        EXPECT_TRUE(outputFilesProblem({{path}}).starts_with(path + " is a device")) << path;
    const std::string ordinary = ::testing::TempDir() + "COM1-trace.txt";
    EXPECT_EQ(outputFilesProblem({{ordinary}}), "");
}

// Each port's USB device as Windows records it: the port's name in its device's parameters,
// the ids and serial number in the device's instance path.
TEST(Win32UsbInstances, EachPortGetsItsDevicesIdsAndSerialNumber) {
    const wchar_t* enumKey = L"Software\\Quillmate\\Tests\\Enum";
    RegDeleteTreeW(HKEY_CURRENT_USER, enumKey);
    const auto device = [&](const std::wstring& instance, const std::wstring& port) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(enumKey) + L"\\" + instance + L"\\Device Parameters").c_str(),
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                       static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    };
    device(L"USB\\VID_1546&PID_01A7\\5A3F0021", L"COM5");
    device(L"USB\\VID_1546&PID_01A7\\5&2B3C4D5E&0&2", L"COM6");  // no serial number of its own
    device(L"FTDIBUS\\VID_0403+PID_6001+FT4ABCDEA\\0000", L"COM7");
    device(L"USB\\VID_046D&PID_C52B\\NOPORT", L"");                // a device that is no serial port
    const auto byCom = usbInstancesByCom(HKEY_CURRENT_USER, enumKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, enumKey);
    ASSERT_EQ(byCom.size(), 3u);
    EXPECT_EQ(byCom.at(5).usbId, "1546:01a7");
    EXPECT_EQ(byCom.at(5).serial, "5A3F0021");
    EXPECT_EQ(byCom.at(6).serial, "");
    EXPECT_EQ(byCom.at(7).usbId, "0403:6001");
    EXPECT_EQ(byCom.at(7).serial, "FT4ABCDE");
    EXPECT_TRUE(usbInstancesByCom(HKEY_CURRENT_USER, L"Software\\Quillmate\\Tests\\Absent").empty());
}

// Wine rebuilds the system's map at every start with only its own \Device\Serial0; the test
// adds a USB serial device to it and takes it out again.
TEST(Win32SerialPort, AUsbSerialPortMayNotBeDeclaredSimulated) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring port = L"COM23";
    RegSetValueExW(key, L"\\Device\\USBSER003", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                   static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    _putenv("QUILLMATE_SIMULATED_PORTS=COM9;com23");
    const std::string refused = simulatedPortsProblem();
    _putenv("QUILLMATE_SIMULATED_PORTS=COM9");
    const std::string accepted = simulatedPortsProblem();
    _putenv("QUILLMATE_SIMULATED_PORTS=");
    RegDeleteValueW(key, L"\\Device\\USBSER003");
    RegCloseKey(key);
    EXPECT_EQ(refused, "QUILLMATE_SIMULATED_PORTS names COM23, a USB serial device: only a simulated receiver may be declared");
    EXPECT_EQ(accepted, "");
}

// An entry that is not exactly a port's name could never match the port a session opens:
// it is refused by name, as an entry that is not a pseudo-terminal is on Linux, and a list
// with one such entry is refused whole.
TEST(Win32SerialPort, AMalformedDeclaredPortIsRefusedByName) {
    struct Case {
        std::string list;
        std::string refused;  // the entry the problem names; empty: accepted
    };
    for (const Case& c : {Case{"COM8", ""}, Case{"com8;\\\\.\\COM9;", ""}, Case{"COM255", ""},
                          Case{"COM8:COM9", "COM8:COM9"}, Case{"/dev/pts/1", "/dev/pts/1"}, Case{"COM8 ", "COM8 "},
                          Case{" COM8", " COM8"}, Case{"COM08", "COM08"}, Case{"COM8:", "COM8:"}, Case{"8", "8"},
                          Case{"COM0", "COM0"}, Case{"COM256", "COM256"}, Case{"COM9;COM8 ;COM7", "COM8 "}}) {
        _putenv(("QUILLMATE_SIMULATED_PORTS=" + c.list).c_str());
        const std::string problem = simulatedPortsProblem();
        SimulatedReceiverScan scan;
        const std::vector<int> present = scan.present();
        if (c.refused.empty()) {
            EXPECT_EQ(problem, "") << c.list;
        } else {
            EXPECT_EQ(problem, "QUILLMATE_SIMULATED_PORTS names \"" + c.refused +
                                   "\", which is not a COM port: name each as COM1 to COM255, separated by ';'")
                << c.list;
            EXPECT_EQ(std::count(present.begin(), present.end(), 8), 0) << c.list;  // nor taken by the watch
        }
    }
    _putenv("QUILLMATE_SIMULATED_PORTS=");
}

// The system's device map under Wine, which rebuilds it at every start: the test's values
// are taken out again.
struct SystemSerialComm {
    HKEY key = nullptr;
    std::vector<std::wstring> added;
    SystemSerialComm() {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr);
    }
    ~SystemSerialComm() {
        clear();
        RegCloseKey(key);
    }
    void set(const std::wstring& name, const std::wstring& port) {
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                       static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
        added.push_back(name);
    }
    void clear() {
        for (const std::wstring& name : added) RegDeleteValueW(key, name.c_str());
        added.clear();
    }
};

// A declared COM port is judged again at every open, against the device map as it is then:
// a receiver plugged in since the start may have taken the number, under any number of
// either USB serial family.
TEST(Win32SerialPort, ADeclaredPortThatIsAUsbSerialDeviceByTheOpenIsRefusedThere) {
    struct Case {
        std::wstring atStart, atOpen;  // the map's entry for COM27 (empty: none)
        bool acceptedAtStart, simulatedAtOpen;
    };
    const std::vector<Case> cases = {
        {L"", L"", true, true},
        {L"\\Device\\Serial3", L"\\Device\\Serial3", true, true},
        {L"", L"\\Device\\USBSER000", true, false},
        {L"", L"\\Device\\USBSER017", true, false},
        {L"", L"\\Device\\VCP12", true, false},
        {L"", L"\\Device\\vcp3", true, false},
        {L"\\Device\\Serial3", L"\\Device\\USBSER104", true, false},
        {L"\\Device\\USBSER011", L"\\Device\\USBSER011", false, false},
        {L"\\Device\\VCP10", L"", false, true},  // unplugged again by the open
    };
    SystemSerialComm map;
    const auto mapWith = [&](const std::wstring& entry) {
        map.clear();
        map.set(L"\\Device\\VCP0", L"COM28");  // another receiver, on another number
        if (!entry.empty()) map.set(entry, L"COM27");
    };
    _putenv("QUILLMATE_SIMULATED_PORTS=COM27");
    for (const Case& c : cases) {
        const std::string row = latin1Text(c.atStart) + " then " + latin1Text(c.atOpen);
        mapWith(c.atStart);
        EXPECT_EQ(simulatedPortsProblem().empty(), c.acceptedAtStart) << row;
        mapWith(c.atOpen);
        EXPECT_EQ(leadsToSimulatedReceiver("COM27"), c.simulatedAtOpen) << row;
        SimulatedReceiverScan scan;  // what a watch takes for simulated receivers
        EXPECT_EQ(scan.present(), c.simulatedAtOpen ? std::vector<int>{27} : std::vector<int>{}) << row;
    }
    _putenv("QUILLMATE_SIMULATED_PORTS=");
}

// The Windows port where no device is: the rules of a closed port. The open ones run in
// the serial port's own tests, where a mapped COM port leads to a peer.
struct Win32WithoutDevice {
    static constexpr std::string_view kName = "the Win32 port without a device";
    Win32SerialPort win32;
    SerialPort& port() { return win32; }
    int openIndex() const { return -1; }
    bool hasRawPeer() const { return false; }
    std::string noRawPeerReason() const { return "no COM port of this Wine prefix leads to a peer here"; }
    void peerSends(const std::vector<std::uint8_t>&) {}
    std::vector<std::uint8_t> peerTakes(std::size_t) { return {}; }
};

using Ports = ::testing::Types<Win32WithoutDevice, testing::InProcessSimulated, testing::PacedSimulated>;

}  // namespace

}  // namespace quillmate

namespace quillmate::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Every, PortContract, Ports, PortContractNames);
}  // namespace quillmate::testing
