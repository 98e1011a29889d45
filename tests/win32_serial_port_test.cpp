// The Windows serial port under Wine, on a COM port of the Wine prefix mapped to a
// pseudo-terminal whose other side echoes every byte (tests/tools/pty_echo). The harness
// (windows_port_test.sh) sets QUILLMATE_TEST_COM to the port's number.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "link/serial/win32/win32_serial_port.h"
#include "support/port_contract.h"

namespace quillmate {
namespace {

int testComIndex() {
    const char* com = std::getenv("QUILLMATE_TEST_COM");
    return com ? std::atoi(com) - 1 : -1;
}

double processorSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

// Reads until n bytes came or about two seconds passed.
std::vector<std::uint8_t> readBack(Win32SerialPort& port, std::size_t n) {
    std::vector<std::uint8_t> got;
    for (int i = 0; i < 200 && got.size() < n; ++i) {
        port.waitForInput(10);
        std::uint8_t chunk[512];
        const int r = port.read(chunk, sizeof chunk);
        if (r > 0) got.insert(got.end(), chunk, chunk + r);
    }
    return got;
}

// The Windows port on the mapped COM port. Its peer echoes: it cannot send bytes of its own
// or keep what it takes, so the data rules are the echo tests' below.
struct Win32OnMappedCom {
    static constexpr std::string_view kName = "the Win32 port";
    Win32SerialPort win32;
    SerialPort& port() { return win32; }
    int openIndex() const { return testComIndex(); }
    bool hasRawPeer() const { return false; }
    std::string noRawPeerReason() const { return "the peer of the mapped COM port echoes: see the echo tests"; }
    void peerSends(const std::vector<std::uint8_t>&) {}
    std::vector<std::uint8_t> peerTakes(std::size_t) { return {}; }
};

}  // namespace
}  // namespace quillmate

namespace quillmate::testing {
// Before the echo tests: the last of them unplugs the peer.
INSTANTIATE_TYPED_TEST_SUITE_P(Every, PortContract, ::testing::Types<Win32OnMappedCom>, PortContractNames);
}  // namespace quillmate::testing

namespace quillmate {
namespace {

// Passes every call through and keeps every DCB and time-out set written.
struct RecordingSettings final : CommSettingsCalls {
    std::vector<DCB> found, written;
    std::vector<COMMTIMEOUTS> foundTimeouts, writtenTimeouts;
    BOOL getState(HANDLE port, DCB* dcb) override {
        const BOOL ok = CommSettingsCalls::getState(port, dcb);
        if (ok) found.push_back(*dcb);
        return ok;
    }
    BOOL setState(HANDLE port, DCB* dcb) override {
        written.push_back(*dcb);
        return CommSettingsCalls::setState(port, dcb);
    }
    BOOL getTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) override {
        const BOOL ok = CommSettingsCalls::getTimeouts(port, timeouts);
        if (ok) foundTimeouts.push_back(*timeouts);
        return ok;
    }
    BOOL setTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) override {
        writtenTimeouts.push_back(*timeouts);
        return CommSettingsCalls::setTimeouts(port, timeouts);
    }
};

// A pseudo-terminal under Wine has no modem lines, so only the settings written show that
// DTR and RTS stay off. Close writes no settings (each would reach the device, and a rate
// put back would reach the bridge right after its release); it puts back the time-outs.
TEST(Win32PortSettings, EveryRateKeepsDtrAndRtsOffAndCloseLeavesTheRateAsTheSessionLeftIt) {
    if (testComIndex() < 0) GTEST_SKIP() << "QUILLMATE_TEST_COM not set: run by windows_port_test.sh";
    RecordingSettings calls;
    Win32SerialPort port({}, &calls);
    ASSERT_EQ(port.open(testComIndex(), 16384, 16384), 0);
    ASSERT_FALSE(calls.foundTimeouts.empty());
    const COMMTIMEOUTS timeoutsAtOpen = calls.foundTimeouts.front();
    for (unsigned rate : {300u, 1200u, 4800u, 9600u, 19200u, 38400u, 115200u, 230400u, 250000u, 9600u})
        EXPECT_EQ(port.setBaud(rate), 1) << rate;
    port.waitForInput(5);  // sets the read time-out
    const std::size_t whileOpen = calls.written.size();
    ASSERT_GE(whileOpen, 11u);
    for (const DCB& dcb : calls.written) {
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
        EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
        EXPECT_EQ(dcb.XonChar, 0x11);
        EXPECT_EQ(dcb.XoffChar, 0x13);
        EXPECT_EQ(dcb.XonLim, 128);
        EXPECT_EQ(dcb.XoffLim, 128);
        EXPECT_FALSE(dcb.fOutX || dcb.fInX || dcb.fOutxCtsFlow || dcb.fOutxDsrFlow);
    }
    EXPECT_EQ(port.close(), 1);
    EXPECT_EQ(calls.written.size(), whileOpen);  // the line stays at 9600, as the session left it
    ASSERT_FALSE(calls.writtenTimeouts.empty());
    const COMMTIMEOUTS& timeouts = calls.writtenTimeouts.back();
    EXPECT_EQ(timeouts.ReadIntervalTimeout, timeoutsAtOpen.ReadIntervalTimeout);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, timeoutsAtOpen.ReadTotalTimeoutConstant);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, timeoutsAtOpen.WriteTotalTimeoutConstant);
}

class Win32PortOnAPty : public ::testing::Test {
protected:
    void SetUp() override {
        if (testComIndex() < 0) GTEST_SKIP() << "QUILLMATE_TEST_COM not set: run by windows_port_test.sh";
        ASSERT_EQ(port.open(testComIndex(), 16384, 16384), 0);
        port.setWriteNoWait(1);
    }
    Win32SerialPort port;
};

// The one test that runs the whole sequence on one echo peer, in order, ending with its unplug.
TEST_F(Win32PortOnAPty, RatesEveryByteValueBothWaysPurgeANonSpinningWaitAndUnplug) {
    // Every rate the session uses that Wine sets on a pseudo-terminal (250000 is accepted and
    // runs at 38400 there, so it is not told apart).
    for (unsigned rate : {300u, 4800u, 9600u, 19200u, 38400u, 115200u, 230400u, 250000u})
        EXPECT_EQ(port.setBaud(rate), 1) << rate;
    port.setBaud(115200);

    std::vector<std::uint8_t> every(256);
    std::iota(every.begin(), every.end(), 0);
    ASSERT_EQ(port.write(every.data(), 256), 1);
    for (int i = 0; i < 200 && port.bytesWaiting() < 256; ++i) port.waitForInput(10);
    EXPECT_EQ(port.bytesWaiting(), 256);  // counted before anything is read
    EXPECT_EQ(readBack(port, 256), every);

    const std::uint8_t some[] = {'a', 'b', 'c'};
    port.write(some, 3);
    for (int i = 0; i < 200 && port.bytesWaiting() < 3; ++i) port.waitForInput(10);
    EXPECT_EQ(port.clearReceive(), 0);
    EXPECT_EQ(port.bytesWaiting(), 0);

    // A 2 s wait for bytes that never come sleeps: it costs next to no processor time.
    const double before = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    port.waitForInput(2000);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(processorSeconds() - before, 0.2);

    // The peer vanishes: writes are refused, nothing is received, waits still sleep.
    const char unplug[] = "UNPLUG\n";
    port.write(reinterpret_cast<const std::uint8_t*>(unplug), 7);
    for (int i = 0; i < 100 && !port.lineGone(); ++i) {
        port.waitForInput(20);
        port.write(some, 3);
    }
    EXPECT_TRUE(port.lineGone());
    EXPECT_EQ(port.write(some, 3), SerialPort::kRefused);
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_EQ(port.close(), 1);
}

}  // namespace
}  // namespace quillmate
