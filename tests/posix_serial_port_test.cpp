// The serial port service on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "link/discovery/com_port_table.h"
#include "link/serial/system_ports.h"
#include "runtime/link_operations.h"
#include "link/serial/linux/posix_serial_port.h"
#include "link/serial/linux/line_rate.h"
#include "os/linux/unique_fd.h"
#include "support/pty_master_reads.h"
#include "support/recording_front_end.h"

namespace quillmate {
namespace {

// A pseudo-terminal whose slave end the port under test opens by its COM number.
struct Pty {
    UniqueFd master;
    std::string slavePath;
    int index = -1;
    Pty() {
        int m = -1, s = -1;
        char name[64] = {};
        if (openpty(&m, &s, name, nullptr, nullptr) != 0) return;
        ::close(s);  // the port opens the slave itself
        master.reset(m);
        slavePath = name;
        index = comNumberOfDevice(slavePath).value_or(0) - 1;
    }
    std::vector<std::uint8_t> readMaster(std::size_t n, int timeoutMs = 2000) {
        return testing::readFromMaster(master.get(), n, std::chrono::milliseconds(timeoutMs));
    }
    void writeMaster(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::write(master.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

// Waits in real time (briefly) until the port reports n bytes.
bool awaitWaiting(PosixSerialPort& port, int n) {
    for (int i = 0; i < 200 && port.bytesWaiting() < n; ++i) port.waitForInput(10);
    return port.bytesWaiting() >= n;
}

struct PosixPort : ::testing::Test {
    Pty pty;
    PosixSerialPort port;
    void SetUp() override { ASSERT_GE(pty.index, 0) << "no pseudo-terminal in the COM table: " << pty.slavePath; }
};

TEST_F(PosixPort, IndexOutsideTheRangeGivesMinusOne) {
    EXPECT_EQ(port.open(256, 16384, 16384), SerialPort::kIndexOutOfRange);
    EXPECT_EQ(port.open(-2, 16384, 16384), SerialPort::kIndexOutOfRange);
    EXPECT_EQ(port.close(), SerialPort::kNotOpen);
    EXPECT_EQ(port.open(255, 16384, 16384), SerialPort::kCannotOpen);  // COM256 has no device
}

TEST_F(PosixPort, AHeldPortCannotBeOpenedTwiceAndAFailedOpenLeavesNothingOpen) {
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    PosixSerialPort second;
    EXPECT_EQ(second.open(pty.index, 16384, 16384), SerialPort::kCannotOpen);  // also as root
    EXPECT_EQ(second.lastOpenError(), EBUSY);
    EXPECT_EQ(second.close(), SerialPort::kNotOpen);
    EXPECT_EQ(port.open(pty.index, 16384, 16384), SerialPort::kCannotOpen);  // already open: stays as it was
    EXPECT_GT(port.close(), 0);
    EXPECT_EQ(second.open(pty.index, 16384, 16384), 0);
    EXPECT_GT(second.close(), 0);
}

TEST_F(PosixPort, EveryOperationOnAClosedPortGivesMinusThree) {
    std::uint8_t byte = 0;
    EXPECT_EQ(port.setBaud(9600), SerialPort::kNotOpen);
    EXPECT_EQ(port.write(&byte, 1), SerialPort::kNotOpen);
    EXPECT_EQ(port.read(&byte, 1), SerialPort::kNotOpen);
    EXPECT_EQ(port.bytesWaiting(), SerialPort::kNotOpen);
    EXPECT_EQ(port.clearReceive(), SerialPort::kNotOpen);
    EXPECT_EQ(port.setWriteNoWait(1), 1);
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    EXPECT_GT(port.close(), 0);
    EXPECT_EQ(port.close(), SerialPort::kNotOpen);
}

TEST_F(PosixPort, ReadsReturnAtOnceWithTheOldestBytes) {
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    std::uint8_t buffer[16] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 16), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    pty.writeMaster({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(awaitWaiting(port, 10));
    EXPECT_EQ(port.read(buffer, 4), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(port.bytesWaiting(), 6);
    EXPECT_EQ(port.clearReceive(), 0);
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_EQ(port.write(buffer, 0), SerialPort::kNothingToWrite);
    EXPECT_EQ(port.write(nullptr, 3), SerialPort::kNothingToWrite);
}

TEST_F(PosixPort, AllByteValuesPassUnalteredBothWays) {
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    port.setWriteNoWait(1);
    EXPECT_EQ(port.write(all.data(), 256), 1);
    EXPECT_EQ(pty.readMaster(256), all);
    pty.writeMaster(all);
    ASSERT_TRUE(awaitWaiting(port, 256));
    std::vector<std::uint8_t> back(256);
    EXPECT_EQ(port.read(back.data(), 256), 256);
    EXPECT_EQ(back, all);
}

TEST_F(PosixPort, RatesAreExactAsTheOtherEndReadsThem) {
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    UniqueFd second(::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(second);
    EXPECT_EQ(readLineRate(second.get()), 19200u);  // the rate at open
    for (unsigned rate : {300u, 4800u, 9600u, 38400u, 115200u, 250000u}) {
        EXPECT_NE(port.setBaud(rate), 0);
        EXPECT_EQ(readLineRate(second.get()), rate);
        EXPECT_EQ(readLineRate(pty.master.get()), rate);
    }
}

// A line as another program may leave it: cooked, 7E1, flow control on, at 4800 bit/s.
termios foreignLineSettings(int fd) {
    termios found{};
    tcgetattr(fd, &found);
    found.c_lflag |= ICANON | ECHO;
    found.c_iflag |= IXON | IXOFF | ICRNL;
    found.c_oflag |= OPOST | ONLCR;
    found.c_cflag = (found.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | CRTSCTS;
    found.c_cc[VMIN] = 0;
    found.c_cc[VTIME] = 5;
    cfsetispeed(&found, B4800);
    cfsetospeed(&found, B4800);
    return found;
}

// Close leaves the line at the rate the session left it (a rate put back would reach the
// bridge right after its release), in the classic form other programs read, and puts back
// of the settings found at open only those that can never send a byte to the device: line
// editing and input translation come back, echo, output processing and flow control do not.
TEST_F(PosixPort, CloseKeepsTheSessionsRateInTheClassicFormAndPutsBackOnlyWhatStaysInTheComputer) {
    constexpr tcflag_t kSoftwareFlowControl = IXON | IXOFF | IXANY;
    constexpr tcflag_t kEcho = ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE;
    struct Case {
        unsigned lastRate;
        std::optional<speed_t> classicCode;  // none: a rate only the termios2 form can say
    };
    for (const Case& c : {Case{9600, B9600}, Case{300, B300}, Case{38400, B38400}, Case{250000, std::nullopt}}) {
        termios found = foreignLineSettings(pty.master.get());
        ASSERT_EQ(tcsetattr(pty.master.get(), TCSANOW, &found), 0);
        ASSERT_EQ(tcgetattr(pty.master.get(), &found), 0);

        ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
        port.setBaud(250000);
        port.setBaud(c.lastRate);
        port.close();

        termios after{};
        ASSERT_EQ(tcgetattr(pty.master.get(), &after), 0);
        EXPECT_EQ(readLineRate(pty.master.get()), c.lastRate);
        if (c.classicCode) {
            EXPECT_EQ(cfgetospeed(&after), *c.classicCode) << c.lastRate;  // not "speed 0"
        }
        EXPECT_EQ(after.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8)) << c.lastRate;
        EXPECT_EQ(after.c_iflag & kSoftwareFlowControl, 0u) << c.lastRate;
        EXPECT_EQ(after.c_lflag & kEcho, 0u) << c.lastRate;
        EXPECT_EQ(after.c_oflag & (OPOST | ONLCR | OCRNL | ONLRET), 0u) << c.lastRate;
        EXPECT_EQ(after.c_iflag & ICRNL, found.c_iflag & ICRNL) << c.lastRate;
        EXPECT_EQ(after.c_lflag & (ICANON | ISIG | IEXTEN), found.c_lflag & (ICANON | ISIG | IEXTEN)) << c.lastRate;
        EXPECT_EQ(std::vector<cc_t>(after.c_cc, after.c_cc + NCCS), std::vector<cc_t>(found.c_cc, found.c_cc + NCCS));
    }
}

// A program that still holds the line after the session (a relay, a terminal, a test rig)
// hears the device, and the line discipline sends the device nothing of its own: no echo of
// what the device sends, and what that program writes arrives unaltered.
TEST_F(PosixPort, AfterCloseASecondHolderHearsTheDeviceAndTheDeviceHearsNoEcho) {
    UniqueFd holder(::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(holder);
    termios found = foreignLineSettings(holder.get());  // a terminal: echo, CR/LF translation both ways
    found.c_lflag |= ECHOE | ECHOK | ECHONL | ECHOCTL | ISIG;
    ASSERT_EQ(tcsetattr(holder.get(), TCSANOW, &found), 0);
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    port.setBaud(9600);
    EXPECT_GT(port.close(), 0);

    const std::string sentence = "$GPGGA,120010.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    pty.writeMaster(std::vector<std::uint8_t>(sentence.begin(), sentence.end()));
    const std::vector<std::uint8_t> echoed = pty.readMaster(2 * sentence.size(), 300);
    EXPECT_EQ(std::string(echoed.begin(), echoed.end()), "");
    pollfd p{holder.get(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    char heard[256] = {};
    ASSERT_GT(::read(holder.get(), heard, sizeof heard - 1), 0);
    EXPECT_TRUE(std::string(heard).starts_with("$GPGGA,120010.00,")) << heard;

    const std::string command = "&D\r\n";
    ASSERT_EQ(::write(holder.get(), command.data(), command.size()), static_cast<ssize_t>(command.size()));
    const std::vector<std::uint8_t> sent = pty.readMaster(command.size() + 1, 300);
    EXPECT_EQ(std::string(sent.begin(), sent.end()), command);
}

// What is still queued when the port closes goes out whole, at the session's rate, before
// the port lets go: the last command of a session is often written just before the close.
TEST_F(PosixPort, CloseSendsWhatIsStillQueuedAtTheSessionsRate) {
    termios found = foreignLineSettings(pty.master.get());
    ASSERT_EQ(tcsetattr(pty.master.get(), TCSANOW, &found), 0);
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    port.setBaud(115200);
    // The kernel is filled first, so the last command waits in the port's own queue.
    const std::string command = "&D\r\n";
    std::vector<std::uint8_t> expected(16384 + command.size(), 0x55);
    std::copy(command.begin(), command.end(), expected.end() - static_cast<long>(command.size()));
    port.setWriteNoWait(1);
    ASSERT_EQ(port.write(expected.data(), static_cast<int>(expected.size() - command.size())), 1);
    ASSERT_EQ(port.write(expected.data() + expected.size() - command.size(), static_cast<int>(command.size())), 1);

    std::vector<std::uint8_t> received;
    std::vector<unsigned> ratesWhileReading;
    std::thread slowPeer([&] {
        while (received.size() < expected.size()) {
            auto chunk = pty.readMaster(1024, 500);
            if (chunk.empty()) break;
            ratesWhileReading.push_back(readLineRate(pty.master.get()));
            received.insert(received.end(), chunk.begin(), chunk.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_GT(port.close(), 0);
    slowPeer.join();
    EXPECT_EQ(received, expected);
    EXPECT_EQ(ratesWhileReading, std::vector<unsigned>(ratesWhileReading.size(), 115200u));
}

// A line that never moves holds the close only about as long as the queued bytes' line time.
TEST_F(PosixPort, CloseOnALineThatNeverMovesEndsAfterTheQueuedBytesLineTime) {
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    port.setBaud(115200);
    std::vector<std::uint8_t> bytes(16384 + 8184, 0x55);  // about 2.1 s at 115200 bit/s
    port.setWriteNoWait(1);
    ASSERT_EQ(port.write(bytes.data(), static_cast<int>(bytes.size())), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_GT(port.close(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2100 + 1000));
}

TEST_F(PosixPort, BackToBackWritesQueueInOrderAndReturnAtOnce) {
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    std::vector<std::uint8_t> batch(8184), tail(27);
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Fill the kernel first, so both writes have to wait in the service's own queue.
    std::vector<std::uint8_t> filler(16384, 0x55);
    port.setWriteNoWait(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.write(filler.data(), static_cast<int>(filler.size())), 1);
    EXPECT_EQ(port.write(batch.data(), static_cast<int>(batch.size())), 1);
    EXPECT_EQ(port.write(tail.data(), static_cast<int>(tail.size())), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    std::vector<std::uint8_t> received;
    std::thread slowPeer([&] {
        while (received.size() < filler.size() + batch.size() + tail.size()) {
            auto chunk = pty.readMaster(512, 200);
            if (chunk.empty()) break;
            received.insert(received.end(), chunk.begin(), chunk.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 300 && received.size() < filler.size() + batch.size() + tail.size(); ++i) port.idle(5);
    slowPeer.join();
    std::vector<std::uint8_t> expected = filler;
    expected.insert(expected.end(), batch.begin(), batch.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(received, expected);
}

// Records every change of the modem lines the port asks for, with the line's settings at
// that moment.
struct RecordingModemLines final : ModemLines {
    std::vector<std::pair<int, bool>> changes;  // mask, raised
    std::vector<unsigned> ratesAtChange;
    std::vector<tcflag_t> localModesAtChange;
    bool change(int fd, int mask, bool raise) override {
        changes.emplace_back(mask, raise);
        ratesAtChange.push_back(readLineRate(fd));
        termios settings{};
        tcgetattr(fd, &settings);
        localModesAtChange.push_back(settings.c_lflag);
        return false;  // as on a pseudo-terminal
    }
};

// DTR and RTS go down right after the open, before any setting: on a USB serial device each
// setting is a request to the device that would keep them up longer.
TEST(PosixPortModemLines, DtrAndRtsAreLoweredRightAfterOpenAndNeverRaisedByARateChangeOrClose) {
    Pty pty;
    const termios found = foreignLineSettings(pty.master.get());
    ASSERT_EQ(tcsetattr(pty.master.get(), TCSANOW, &found), 0);
    RecordingModemLines lines;
    const std::string path = pty.slavePath;
    PosixSerialPort port([path](int) { return std::optional<std::string>(path); }, {}, &lines);
    ASSERT_EQ(port.open(0, 16384, 16384), 0);
    const std::vector<std::pair<int, bool>> lowered = {{ModemLines::kDtr | ModemLines::kRts, false}};
    EXPECT_EQ(lines.changes, lowered);
    EXPECT_EQ(lines.ratesAtChange, std::vector<unsigned>{4800u});  // the line as found
    ASSERT_EQ(lines.localModesAtChange.size(), 1u);
    EXPECT_EQ(lines.localModesAtChange[0] & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    for (unsigned rate : {9600u, 4800u, 250000u, 300u, 38400u}) port.setBaud(rate);
    port.close();
    EXPECT_EQ(lines.changes, lowered);
}

// A device another program holds is refused before it is opened: opening a tty raises DTR
// and RTS on the receiver in use, and root is not kept out by TIOCEXCL.
TEST(PosixPortModemLines, ADeviceHeldElsewhereIsRefusedWithoutOpeningIt) {
    Pty pty;
    RecordingModemLines lines;
    const std::string path = pty.slavePath;
    PosixSerialPort port([path](int) { return std::optional<std::string>(path); }, {}, &lines);
    std::vector<std::string> asked;
    std::string holder = "quillmate-cli (pid 4242)";
    port.refuseDevicesHeldBy([&](const std::string& device) {
        asked.push_back(device);
        return holder;
    });
    EXPECT_EQ(port.open(0, 16384, 16384), SerialPort::kCannotOpen);
    EXPECT_EQ(port.lastOpenError(), EBUSY);
    EXPECT_TRUE(lines.changes.empty());  // never opened, so never lowered either
    EXPECT_EQ(asked, std::vector<std::string>{path});
    holder.clear();
    EXPECT_EQ(port.open(0, 16384, 16384), 0);
    EXPECT_GT(port.close(), 0);
}

// A pseudo-terminal whose lock another holds (as `flock -n <path> sleep 5` does) is refused,
// and the reason names the holder.
TEST_F(PosixPort, ALockedDeviceIsRefusedNamingWhoHoldsTheLock) {
    const std::unique_ptr<SystemPort> system = makeSystemPort();
    UniqueFd holder(::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(holder);
    ASSERT_EQ(flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(system->open(pty.index, 16384, 16384), SerialPort::kCannotOpen);
    std::string program;
    std::getline(std::ifstream("/proc/self/comm"), program);
    EXPECT_EQ(system->openProblem(),
              pty.slavePath + ": busy, held by " + program + " (pid " + std::to_string(getpid()) + ")");
    holder.reset();
    EXPECT_EQ(system->open(pty.index, 16384, 16384), 0);
    EXPECT_EQ(system->openProblem(), "");
    EXPECT_GT(system->close(), 0);
}

// A port bound to a device (one past the COM table, or any other) opens it whatever index
// it is given, is named by it, and keeps every check of the system's port: the lock, and
// whether the device leads to a simulated receiver, asked again at each open.
TEST_F(PosixPort, APortBoundToADeviceOpensItWhateverTheIndexAndKeepsEveryCheck) {
    const std::unique_ptr<SystemPort> bound = makeDevicePort(pty.slavePath);
    EXPECT_EQ(bound->boundAddress(), pty.slavePath);
    ASSERT_EQ(bound->open(-1, 16384, 16384), 0);
    EXPECT_EQ(bound->devicePath(), pty.slavePath);
    EXPECT_FALSE(bound->reachesSimulatedReceiver());  // this test plays it, not quillmate-sim
    const std::uint8_t byte = 0x5A;
    EXPECT_EQ(bound->write(&byte, 1), 1);
    EXPECT_EQ(pty.readMaster(1), std::vector<std::uint8_t>{0x5A});
    const std::unique_ptr<SystemPort> second = makeDevicePort(pty.slavePath);
    EXPECT_EQ(second->open(-1, 16384, 16384), SerialPort::kCannotOpen);
    EXPECT_TRUE(second->lastOpenFoundBusy());
    EXPECT_GT(bound->close(), 0);

    int asked = 0;
    const std::unique_ptr<SystemPort> declared = makeDevicePort(pty.slavePath, [&](const std::string& device) {
        ++asked;
        return device == pty.slavePath;
    });
    for (const int index : {7, 300}) {
        ASSERT_EQ(declared->open(index, 16384, 16384), 0) << index;
        EXPECT_TRUE(declared->reachesSimulatedReceiver());
        EXPECT_GT(declared->close(), 0);
    }
    EXPECT_EQ(asked, 2);
}

TEST_F(PosixPort, AnUnpluggedPeerMakesWaitsRunToTheirTimeOutsAndCloseStillReleases) {
    ASSERT_EQ(port.open(pty.index, 16384, 16384), 0);
    pty.master.reset();  // the receiver is unplugged
    SteadyClock clock;
    testing::CountingPump pump;
    testing::RecordingFrontEnd front;
    SessionContext context{front.servicesOn(port, clock, pump)};
    const std::uint8_t probe[] = {'&', 'A', '\r', '\n'};
    sendRaw(context, probe);
    const auto start = std::chrono::steady_clock::now();
    const std::uint8_t pattern[] = {'R', 'X'};
    EXPECT_FALSE(waitForPattern(context, pattern, 2, 120));
    EXPECT_FALSE(waitForCount(context, 2, 120));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(240));
    // Sleeping, not spinning: a handful of polls, not thousands.
    EXPECT_LT(pump.calls, 200);
    EXPECT_TRUE(port.lineGone());
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_EQ(port.write(probe, 4), SerialPort::kRefused);
    EXPECT_GE(port.close(), 0);
    EXPECT_EQ(port.close(), SerialPort::kNotOpen);
}

}  // namespace
}  // namespace quillmate
