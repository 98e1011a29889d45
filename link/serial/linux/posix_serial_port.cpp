#include "link/serial/linux/posix_serial_port.h"
#include "os/system_sleep.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <optional>
#include <utility>

#include "link/discovery/com_port_table.h"
#include "link/serial/open_failure_hint.h"
#include "link/discovery/simulated_ports.h"
#include "link/serial/linux/line_rate.h"

namespace quillmate {
namespace {

constexpr unsigned kRateAtOpen = 19200;
// Bytes read ahead from the kernel into this service's receive queue; past this much unread
// input the kernel keeps the rest.
constexpr std::size_t kReceiveQueueLimit = 65536;
// Writes are taken whole up to this much still unsent; the largest write of the system is
// 8184 bytes, so this is never reached while the line moves.
constexpr std::size_t kTransmitQueueFloor = 1 << 20;

// The close's drain: its margin beyond the bytes' own line time, its ceiling, how often it
// looks at the kernel's queue, and the rate it assumes when the line's cannot be read.
constexpr std::uint32_t kDrainMarginMs = 200;
constexpr std::uint32_t kLongestDrainMs = 5000;
constexpr std::uint32_t kDrainLookMs = 5;
constexpr unsigned kSlowestRate = 300;

using Ms = std::chrono::milliseconds;

// The classic termios code of a rate, where that form can name it.
std::optional<speed_t> classicRateCode(unsigned rate) {
    static constexpr std::pair<unsigned, speed_t> kCodes[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}};
    for (const auto& [value, code] : kCodes)
        if (value == rate) return code;
    return std::nullopt;
}

// Sleeps ms; a signal ends the sleep early.
void sleepMs(std::uint32_t ms) { sleepFor(Ms(ms)); }

std::uint32_t msSince(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

PosixSerialPort::PosixSerialPort(DevicePathFor devicePathFor, SimulatedReceiverCheck isSimulated, ModemLines* modemLines)
    : devicePathFor_(devicePathFor ? std::move(devicePathFor) : DevicePathFor(comDevicePath)),
      isSimulated_(isSimulated ? std::move(isSimulated) : SimulatedReceiverCheck(leadsToSimulatedReceiver)),
      modemLines_(modemLines ? *modemLines : systemModemLines()) {}

PosixSerialPort::~PosixSerialPort() {
    if (isOpen()) close();
}

void PosixSerialPort::bindTo(std::string device) {
    boundDevice_ = std::move(device);
    devicePathFor_ = [device = boundDevice_](int) { return std::optional<std::string>(device); };
}

int PosixSerialPort::open(int index, int /*receiveQueueSize*/, int transmitQueueSize) {
    if (boundDevice_.empty() && (index < 0 || index > 255)) return kIndexOutOfRange;
    if (isOpen()) return kCannotOpen;  // one port at a time; the open one stays as it is
    lastOpenError_ = 0;
    busyHolder_.clear();
    lineGone_ = false;
    const auto path = devicePathFor_(index + 1);
    devicePath_ = path.value_or("");
    if (!path) {
        lastOpenError_ = ENOENT;
        return kCannotOpen;
    }
    if (holderOf_) busyHolder_ = holderOf_(*path);
    if (!busyHolder_.empty()) {
        lastOpenError_ = EBUSY;  // refused without touching the line of the receiver in use
        return kCannotOpen;
    }
    UniqueFd fd(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        lastOpenError_ = errno;
        // TIOCEXCL of another holder this process may not look into: its lock may name it.
        if (lastOpenError_ == EBUSY && lockHolderOf_) busyHolder_ = lockHolderOf_(*path);
        return kCannotOpen;
    }
    // The lock is what keeps a second opener out (root passes TIOCEXCL).
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        lastOpenError_ = EBUSY;
        if (lockHolderOf_) busyHolder_ = lockHolderOf_(*path);
        return kCannotOpen;
    }
    ioctl(fd.get(), TIOCEXCL);
    // DTR and RTS held off at once: the driver raised them on open, and on a USB serial
    // device each setting below is a request to the device that would keep them up longer.
    // Pseudo-terminals have none.
    modemLines_.change(fd.get(), ModemLines::kDtr | ModemLines::kRts, false);

    termios settings{};
    if (tcgetattr(fd.get(), &settings) != 0) {
        lastOpenError_ = errno;
        return kCannotOpen;
    }
    savedSettings_ = settings;
    cfmakeraw(&settings);  // 8 bits, every byte value unaltered, no end-of-file handling
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    settings.c_cc[VSTART] = 0x11;
    settings.c_cc[VSTOP] = 0x13;
    // With the descriptor non-blocking a read returns at once; a read of 0 then means the
    // line is gone.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(fd.get(), TCSANOW, &settings) != 0 || !setLineRate(fd.get(), kRateAtOpen)) {
        lastOpenError_ = errno;
        return kCannotOpen;
    }

    simulatedReceiver_ = isSimulated_(*path);
    transmitCapacity_ = std::max<std::size_t>(kTransmitQueueFloor, static_cast<std::size_t>(std::max(transmitQueueSize, 0)));
    rxQueue_.clear();
    txQueue_.clear();
    lineGone_ = false;
    fd_ = std::move(fd);
    return 0;
}

int PosixSerialPort::close() {
    if (!isOpen()) return kNotOpen;
    if (!lineGone_) {
        drainOutput();
        leaveLineAsTheSessionLeftIt();
    }
    txQueue_.clear();
    rxQueue_.clear();
    return fd_.reset() ? 1 : 0;  // closing also releases the lock
}

void PosixSerialPort::drainOutput() {
    // Bounded by the bytes still to go at the session's rate: the last command (a release's
    // &D) must leave whole, but a line that never moves may not hold the close for good.
    int kernelCount = 0;
    if (ioctl(fd_.get(), TIOCOUTQ, &kernelCount) != 0) kernelCount = 0;
    const unsigned rate = std::max(readLineRate(fd_.get()), kSlowestRate);
    const std::uint64_t bytes = pendingTransmit() + static_cast<std::size_t>(std::max(kernelCount, 0));
    const std::uint32_t budgetMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        bytes * kBitsPerByte * 1000 / rate + kDrainMarginMs, kLongestDrainMs));
    const auto start = std::chrono::steady_clock::now();
    while (!lineGone_ && msSince(start) < budgetMs) {
        pushTransmitQueue();
        if (ioctl(fd_.get(), TIOCOUTQ, &kernelCount) != 0) kernelCount = 0;
        if (pendingTransmit() == 0 && kernelCount <= 0) return;
        // Woken when the kernel takes more; a kernel queue that only empties gives no sign,
        // so it is looked at again after a few bytes' time.
        pollfd p{fd_.get(), static_cast<short>(pendingTransmit() ? POLLOUT : 0), 0};
        if (poll(&p, 1, static_cast<int>(kDrainLookMs)) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) markLineGone();
    }
    // What the device itself still holds leaves at this rate too: the kernel's close waits for it.
}

void PosixSerialPort::leaveLineAsTheSessionLeftIt() {
    // The rate and the line's shape (8N1, no flow control) stay as the session left them: a
    // rate put back here would reach the bridge as one more line-coding change, right after
    // the release. Of the settings found at open only those that can never send a byte to the
    // device come back: a program that still holds the line after the session (a relay, a
    // terminal) would otherwise have the line discipline answer the device. Echo sends every
    // byte the device sends back to it (a legacy bridge stays in pass-through, so the module
    // hears its own sentences), output processing alters what that program writes (an "\r\n"
    // gains a "\r"), and software flow control sends STOP and START bytes.
    constexpr tcflag_t kInputModesThatStayInTheComputer =
        IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IUTF8;
    constexpr tcflag_t kLocalModesThatStayInTheComputer = ICANON | ISIG | IEXTEN | NOFLSH | TOSTOP;
    termios settings{};
    if (tcgetattr(fd_.get(), &settings) != 0) return;
    settings.c_iflag = savedSettings_.c_iflag & kInputModesThatStayInTheComputer;
    settings.c_oflag = 0;
    settings.c_lflag = savedSettings_.c_lflag & kLocalModesThatStayInTheComputer;
    std::copy(std::begin(savedSettings_.c_cc), std::end(savedSettings_.c_cc), std::begin(settings.c_cc));
    // The rate in the classic form, which stty and other programs read (after a rate set in
    // the termios2 form they would read "speed 0"); a rate that form cannot name stays as it is.
    if (const auto code = classicRateCode(readLineRate(fd_.get()))) {
        cfsetospeed(&settings, *code);
        cfsetispeed(&settings, *code);
    }
    tcsetattr(fd_.get(), TCSANOW, &settings);
}

int PosixSerialPort::setBaud(unsigned rate) {
    if (!isOpen()) return kNotOpen;
    pushTransmitQueue();
    return setLineRate(fd_.get(), rate) ? 1 : 0;
}

int PosixSerialPort::setWriteNoWait(int on) {
    writeNoWait_ = on;
    return on;
}

int PosixSerialPort::write(const std::uint8_t* bytes, int count) {
    if (!isOpen()) return kNotOpen;
    if (bytes == nullptr || count <= 0) return kNothingToWrite;
    if (lineGone_) return kRefused;
    pushTransmitQueue();
    if (lineGone_) return kRefused;
    if (pendingTransmit() + static_cast<std::size_t>(count) > transmitCapacity_) return kRefused;
    std::size_t taken = 0;
    if (pendingTransmit() == 0) {
        const ssize_t n = ::write(fd_.get(), bytes, static_cast<std::size_t>(count));
        if (n > 0) {
            taken = static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            markLineGone();
            return kRefused;
        }
    }
    // What the kernel did not take waits here, behind every earlier byte.
    txQueue_.append({bytes + taken, static_cast<std::size_t>(count) - taken});
    if (writeNoWait_) return 1;
    while (pendingTransmit() > 0 && !lineGone_) {
        pollfd p{fd_.get(), POLLOUT, 0};
        poll(&p, 1, 100);
        pushTransmitQueue();
    }
    return lineGone_ ? 0 : count;
}

int PosixSerialPort::read(std::uint8_t* buffer, int largestCount) {
    if (!isOpen()) return kNotOpen;
    if (buffer == nullptr || largestCount <= 0) return 0;
    pushTransmitQueue();
    if (receivedCount() < static_cast<std::size_t>(largestCount)) pullReceived();
    return static_cast<int>(rxQueue_.take(buffer, static_cast<std::size_t>(largestCount)));
}

int PosixSerialPort::bytesWaiting() {
    if (!isOpen()) return kNotOpen;
    pushTransmitQueue();
    int kernelCount = 0;
    if (!lineGone_ && ioctl(fd_.get(), FIONREAD, &kernelCount) != 0) kernelCount = 0;
    return static_cast<int>(std::min<std::size_t>(receivedCount() + static_cast<std::size_t>(std::max(kernelCount, 0)),
                                                  0x7FFFFFFF));
}

int PosixSerialPort::clearReceive() {
    if (!isOpen()) return kNotOpen;
    rxQueue_.clear();
    tcflush(fd_.get(), TCIFLUSH);
    return 0;
}

int PosixSerialPort::discardOutput() {
    if (!isOpen()) return kNotOpen;
    txQueue_.clear();
    tcflush(fd_.get(), TCOFLUSH);
    return 0;
}

void PosixSerialPort::waitForInput(std::uint32_t ms) {
    if (!isOpen() || lineGone_) return sleepMs(ms);
    // Take what already waits, so the poll below wakes only for bytes that are new.
    pullReceived();
    const auto start = std::chrono::steady_clock::now();
    while (!lineGone_) {
        const std::uint32_t elapsed = msSince(start);
        if (elapsed >= ms) return;
        if (receivedCount() >= kReceiveQueueLimit) return sleepMs(ms - elapsed);
        pollfd p{fd_.get(), static_cast<short>(POLLIN | (pendingTransmit() ? POLLOUT : 0)), 0};
        const int ready = poll(&p, 1, static_cast<int>(ms - elapsed));
        if (ready < 0) return;  // a signal: let the caller look at its quit request
        if (ready == 0) return;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) markLineGone();
        if (p.revents & POLLOUT) pushTransmitQueue();
        if (p.revents & POLLIN) return;
    }
    const std::uint32_t elapsed = msSince(start);
    if (elapsed < ms) sleepMs(ms - elapsed);  // the line is gone: sleep, never spin
}

void PosixSerialPort::idle(std::uint32_t ms) {
    const auto start = std::chrono::steady_clock::now();
    while (isOpen() && !lineGone_ && pendingTransmit() > 0) {
        const std::uint32_t elapsed = msSince(start);
        if (elapsed >= ms) return;
        pollfd p{fd_.get(), POLLOUT, 0};
        const int ready = poll(&p, 1, static_cast<int>(ms - elapsed));
        if (ready <= 0) return;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) markLineGone();
        pushTransmitQueue();
    }
    const std::uint32_t elapsed = msSince(start);
    if (elapsed < ms) sleepMs(ms - elapsed);
}

std::string PosixSerialPort::openProblem() const {
    return openFailureHint(devicePath_, lastOpenError_, busyHolder_);
}

bool PosixSerialPort::reachesSimulatedReceiver() const { return isOpen() && simulatedReceiver_; }

void PosixSerialPort::pullReceived() {
    if (!isOpen() || lineGone_) return;
    std::uint8_t chunk[4096];
    while (receivedCount() < kReceiveQueueLimit) {
        const std::size_t room = std::min(sizeof chunk, kReceiveQueueLimit - receivedCount());
        const ssize_t n = ::read(fd_.get(), chunk, room);
        if (n > 0) {
            rxQueue_.append({chunk, static_cast<std::size_t>(n)});
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) markLineGone();
        return;
    }
}

void PosixSerialPort::pushTransmitQueue() {
    while (isOpen() && !lineGone_ && pendingTransmit() > 0) {
        const ssize_t n = ::write(fd_.get(), txQueue_.data(), pendingTransmit());
        if (n > 0) {
            txQueue_.drop(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) markLineGone();
        break;
    }
}

void PosixSerialPort::markLineGone() {
    // The device vanished: from now on nothing is received and writes fail, so the callers'
    // time-outs end the session; close still releases the port.
    lineGone_ = true;
    txQueue_.clear();
}

}  // namespace quillmate
