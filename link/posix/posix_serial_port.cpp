#include "link/posix/posix_serial_port.h"
#include "link/system_sleep.h"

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

#include "link/com_port_table.h"
#include "link/open_failure_hint.h"
#include "link/simulated_ports.h"
#include "link/posix/line_rate.h"

namespace quillmate {
namespace {

constexpr unsigned kRateAtOpen = 19200;
// Bytes read ahead from the kernel into this service's receive queue; past this much unread
// input the kernel keeps the rest.
constexpr std::size_t kReceiveQueueLimit = 65536;
// Writes are taken whole up to this much still unsent; the largest write of the system is
// 8184 bytes, so this is never reached while the line moves.
constexpr std::size_t kTransmitQueueFloor = 1 << 20;

using Ms = std::chrono::milliseconds;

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

int PosixSerialPort::open(int index, int /*receiveQueueSize*/, int transmitQueueSize) {
    if (index < 0 || index > 255) return kIndexOutOfRange;
    if (isOpen()) return kCannotOpen;  // one port at a time; the open one stays as it is
    lastOpenError_ = 0;
    lineGone_ = false;
    const auto path = devicePathFor_(index + 1);
    devicePath_ = path.value_or("");
    if (!path) {
        lastOpenError_ = ENOENT;
        return kCannotOpen;
    }
    if (holderOf_ && !holderOf_(*path).empty()) {
        lastOpenError_ = EBUSY;  // refused without touching the line of the receiver in use
        return kCannotOpen;
    }
    UniqueFd fd(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        lastOpenError_ = errno;
        return kCannotOpen;
    }
    // The lock is what keeps a second opener out (root passes TIOCEXCL).
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        lastOpenError_ = EBUSY;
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
    // The line as it was found, in the classic form other programs read (after a rate set in
    // the termios2 form they would read "speed 0"). A line found hung up (rate 0) keeps the
    // current rate: passing through 0 drops or raises the modem lines on some drivers.
    // Bytes not yet sent are dropped.
    if (!lineGone_) {
        termios restored = savedSettings_;
        termios current{};
        if (cfgetospeed(&restored) == B0 && tcgetattr(fd_.get(), &current) == 0) {
            cfsetispeed(&restored, cfgetispeed(&current));
            cfsetospeed(&restored, cfgetospeed(&current));
        }
        tcsetattr(fd_.get(), TCSANOW, &restored);
    }
    txQueue_.clear();
    rxQueue_.clear();
    return fd_.reset() ? 1 : 0;  // closing also releases the lock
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

std::string PosixSerialPort::openProblem() const { return openFailureHint(devicePath_, lastOpenError_); }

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
