#pragma once
// The rules every SerialPort keeps (link/port/serial_port.h), as one typed suite. A harness per
// implementation says how to make the port, which index opens it, and, where the port has a
// plain peer on the far side, how to send and take bytes there:
//
//   struct Harness {
//       static constexpr std::string_view kName;
//       SerialPort& port();
//       int openIndex();                  // an index that opens; -1: none here
//       bool hasRawPeer();                // false: the rules that need one skip, saying why
//       std::string noRawPeerReason();
//       void peerSends(const std::vector<std::uint8_t>&);
//       std::vector<std::uint8_t> peerTakes(std::size_t count);
//   };
//
// Instantiate with INSTANTIATE_TYPED_TEST_SUITE_P(Name, PortContract, Types, PortContractNames).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "link/port/serial_port.h"

namespace quillmate::testing {

template <typename Harness>
class PortContract : public ::testing::Test {
protected:
    Harness harness;
    SerialPort& port() { return harness.port(); }
    void openOrSkip() {
        if (harness.openIndex() < 0) GTEST_SKIP() << Harness::kName << " has no port to open here";
        ASSERT_EQ(port().open(harness.openIndex(), SerialPort::kQueueSize, SerialPort::kQueueSize), 0);
    }
    void needRawPeer() {
        if (!harness.hasRawPeer()) GTEST_SKIP() << harness.noRawPeerReason();
    }
    // The rules that need a plain peer: opens the port, or skips saying why it cannot.
    bool openWithRawPeer() {
        needRawPeer();
        if (::testing::Test::IsSkipped()) return false;
        openOrSkip();
        return !::testing::Test::IsSkipped() && !::testing::Test::HasFatalFailure();
    }
    // Reads until count bytes came or a second of waits passed.
    std::vector<std::uint8_t> readSome(std::size_t count) {
        std::vector<std::uint8_t> got;
        for (int i = 0; i < 100 && got.size() < count; ++i) {
            if (port().bytesWaiting() <= 0) port().waitForInput(10);
            std::uint8_t buffer[256];
            const int n = port().read(buffer, static_cast<int>(std::min<std::size_t>(sizeof buffer, count - got.size())));
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
};

// Each instantiation named for its harness: "the_POSIX_port".
struct PortContractNames {
    template <typename Harness>
    static std::string GetName(int) {
        std::string name(Harness::kName);
        for (char& c : name) c = (c == ' ' || c == '-') ? '_' : c;
        return name;
    }
};

TYPED_TEST_SUITE_P(PortContract);

TYPED_TEST_P(PortContract, AClosedPortRefusesEveryCallButOpenAndItsWaitsJustSleep) {
    SerialPort& port = this->port();
    const std::uint8_t byte = 0x55;
    std::uint8_t buffer[4];
    EXPECT_EQ(port.close(), SerialPort::kNotOpen);
    EXPECT_EQ(port.setBaud(9600), SerialPort::kNotOpen);
    EXPECT_EQ(port.write(&byte, 1), SerialPort::kNotOpen);
    EXPECT_EQ(port.read(buffer, 4), SerialPort::kNotOpen);
    EXPECT_EQ(port.bytesWaiting(), SerialPort::kNotOpen);
    EXPECT_EQ(port.clearReceive(), SerialPort::kNotOpen);
    EXPECT_EQ(port.discardOutput(), SerialPort::kNotOpen);
    EXPECT_EQ(port.setWriteNoWait(1), 1);
    port.waitForInput(1);
    port.idle(1);
    EXPECT_FALSE(port.reachesSimulatedReceiver());
}

TYPED_TEST_P(PortContract, AnIndexOutsideTheTableIsRefusedUnlessThePortIsBoundToAnAddress) {
    SerialPort& port = this->port();
    if (!port.boundAddress().empty()) {
        // A port on another machine has no index: a session opens it with none.
        if (this->harness.openIndex() < 0) GTEST_SKIP() << TypeParam::kName << " has no port to open here";
        ASSERT_EQ(port.open(-1, SerialPort::kQueueSize, SerialPort::kQueueSize), 0);
        EXPECT_EQ(port.bytesWaiting(), 0);
        port.close();
        return;
    }
    EXPECT_EQ(port.open(-1, SerialPort::kQueueSize, SerialPort::kQueueSize), SerialPort::kIndexOutOfRange);
    EXPECT_EQ(port.open(256, SerialPort::kQueueSize, SerialPort::kQueueSize), SerialPort::kIndexOutOfRange);
    EXPECT_EQ(port.bytesWaiting(), SerialPort::kNotOpen);
}

TYPED_TEST_P(PortContract, OneOpenAtATimeAndCloseEndsIt) {
    this->openOrSkip();
    if (::testing::Test::IsSkipped()) return;
    SerialPort& port = this->port();
    EXPECT_EQ(port.open(this->harness.openIndex(), SerialPort::kQueueSize, SerialPort::kQueueSize),
              SerialPort::kCannotOpen);
    EXPECT_EQ(port.setBaud(9600), 1);
    EXPECT_EQ(port.bytesWaiting(), 0);
    const std::uint8_t none = 0;
    EXPECT_EQ(port.write(&none, 0), SerialPort::kNothingToWrite);
    EXPECT_EQ(port.write(nullptr, 1), SerialPort::kNothingToWrite);
    EXPECT_EQ(port.clearReceive(), 0);
    EXPECT_EQ(port.discardOutput(), 0);
    EXPECT_FALSE(port.lineGone());
    EXPECT_EQ(port.close(), 1);
    EXPECT_EQ(port.bytesWaiting(), SerialPort::kNotOpen);
    EXPECT_EQ(port.close(), SerialPort::kNotOpen);
}

TYPED_TEST_P(PortContract, BytesGoOutInOrderAndComeInInOrder) {
    if (!this->openWithRawPeer()) return;
    SerialPort& port = this->port();
    ASSERT_EQ(port.setBaud(250000), 1);
    ASSERT_EQ(port.setWriteNoWait(1), 1);
    std::vector<std::uint8_t> out(3000);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    ASSERT_EQ(port.write(out.data(), 1000), 1);
    ASSERT_EQ(port.write(out.data() + 1000, 2000), 1);
    EXPECT_EQ(this->harness.peerTakes(out.size()), out);

    const std::vector<std::uint8_t> in = {0x00, 0xFF, 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x24};
    this->harness.peerSends(in);
    EXPECT_EQ(this->readSome(in.size()), in);
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_EQ(port.close(), 1);
}

TYPED_TEST_P(PortContract, ClearReceiveDropsWhatCameAndAWaitWakesForWhatComesNext) {
    if (!this->openWithRawPeer()) return;
    SerialPort& port = this->port();
    this->harness.peerSends({1, 2, 3});
    for (int i = 0; i < 100 && port.bytesWaiting() < 3; ++i) port.waitForInput(10);
    ASSERT_EQ(port.bytesWaiting(), 3);
    EXPECT_EQ(port.clearReceive(), 0);
    EXPECT_EQ(port.bytesWaiting(), 0);
    // As a session does: a command after the clear, and its answer. (A port whose clear
    // reaches its device later, over a network, has done it by the time the command arrives.)
    const std::uint8_t command = 0x42;
    ASSERT_EQ(port.write(&command, 1), 1);
    EXPECT_EQ(this->harness.peerTakes(1), std::vector<std::uint8_t>{command});
    this->harness.peerSends({4});
    EXPECT_EQ(this->readSome(1), std::vector<std::uint8_t>{4});
}

// With the no-wait option off (as a port opens) a write returns only when every byte is on
// its way, with their count: more than the system's buffer holds, taken by a slow peer.
TYPED_TEST_P(PortContract, AWriteThatWaitsReturnsItsCountOnceEveryByteIsOnItsWay) {
    if (!this->openWithRawPeer()) return;
    SerialPort& port = this->port();
    ASSERT_EQ(port.setBaud(250000), 1);
    ASSERT_EQ(port.setWriteNoWait(0), 0);
    std::vector<std::uint8_t> out(30000);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 13 + i / 241);
    std::vector<std::uint8_t> taken;
    std::thread peer([&] { taken = this->harness.peerTakes(out.size()); });
    EXPECT_EQ(port.write(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
    peer.join();
    EXPECT_EQ(taken, out);
    EXPECT_EQ(port.close(), 1);
}

// A session's last command is often written just before the close: whatever is still queued,
// more than the system's buffer holds, goes out before the port lets go.
TYPED_TEST_P(PortContract, CloseSendsWhatIsStillQueued) {
    if (!this->openWithRawPeer()) return;
    SerialPort& port = this->port();
    ASSERT_EQ(port.setBaud(250000), 1);
    ASSERT_EQ(port.setWriteNoWait(1), 1);
    std::vector<std::uint8_t> out(30000);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 11 + i / 239);
    ASSERT_EQ(port.write(out.data(), static_cast<int>(out.size())), 1);
    std::vector<std::uint8_t> taken;
    std::thread peer([&] { taken = this->harness.peerTakes(out.size()); });
    EXPECT_EQ(port.close(), 1);
    peer.join();
    EXPECT_EQ(taken.size(), out.size());
    EXPECT_TRUE(taken == out);
}

REGISTER_TYPED_TEST_SUITE_P(PortContract, AClosedPortRefusesEveryCallButOpenAndItsWaitsJustSleep,
                            AnIndexOutsideTheTableIsRefusedUnlessThePortIsBoundToAnAddress, OneOpenAtATimeAndCloseEndsIt,
                            BytesGoOutInOrderAndComeInInOrder, ClearReceiveDropsWhatCameAndAWaitWakesForWhatComesNext,
                            AWriteThatWaitsReturnsItsCountOnceEveryByteIsOnItsWay, CloseSendsWhatIsStillQueued);

}  // namespace quillmate::testing
