#include "link/serial/win32/win32_serial_port.h"

#include <algorithm>
#include <chrono>

#include "link/serial/open_failure_hint.h"
#include "link/discovery/simulated_ports.h"
#include "os/win32/win32_text.h"

namespace quillmate {
namespace {

constexpr unsigned kRateAtOpen = 19200;
constexpr DWORD kSizedReadTimeoutMs = 1;  // a read of bytes already waiting completes at once
// The close's drain: its margin beyond the bytes' own line time, its ceiling, how often it
// looks at the driver's queue, and the slowest rate the session sets.
constexpr std::uint32_t kDrainMarginMs = 200;
constexpr std::uint32_t kLongestDrainMs = 5000;
constexpr DWORD kDrainLookMs = 5;
constexpr unsigned kSlowestRate = 300;

std::uint32_t msSince(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// A vanished device: Windows and Wine report these once a USB port is unplugged.
bool meansLineGone(DWORD error) {
    return error == ERROR_NOT_READY || error == ERROR_BROKEN_PIPE || error == ERROR_BAD_COMMAND ||
           error == ERROR_DEVICE_REMOVED || error == ERROR_GEN_FAILURE || error == ERROR_ACCESS_DENIED ||
           error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_HANDLE;
}

}  // namespace

Win32SerialPort::Win32SerialPort(SimulatedReceiverCheck isSimulated, CommSettingsCalls* settings)
    : isSimulated_(isSimulated ? std::move(isSimulated) : SimulatedReceiverCheck(leadsToSimulatedReceiver)),
      settings_(settings ? *settings : ownSettings_) {}

Win32SerialPort::~Win32SerialPort() {
    if (port_) close();
}

int Win32SerialPort::open(int index, int receiveQueueSize, int transmitQueueSize) {
    if (boundName_.empty() && (index < 0 || index > 255)) return kIndexOutOfRange;
    if (port_) return kCannotOpen;  // one port at a time; the open one stays as it is
    lastOpenError_ = 0;
    lineGone_ = false;
    portName_ = boundName_.empty() ? "COM" + std::to_string(index + 1) : boundName_;
    const std::wstring path = L"\\\\.\\" + wideText(portName_);
    // Share mode 0: no other program may hold the port meanwhile.
    UniqueHandle port(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr));
    if (!port) {
        lastOpenError_ = GetLastError();
        return kCannotOpen;
    }
    SetupComm(port.get(), static_cast<DWORD>(std::max(receiveQueueSize, 0)),
              static_cast<DWORD>(std::max(transmitQueueSize, 0)));
    readEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    writeEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    port_ = std::move(port);
    foundTimeoutsKnown_ = settings_.getTimeouts(port_.get(), &foundTimeouts_) != 0;
    readTimeout_ = MAXDWORD;  // unknown: set before the first read
    if (!readEvent_ || !writeEvent_ || !configure(kRateAtOpen)) {
        lastOpenError_ = GetLastError();
        port_.reset();
        return kCannotOpen;
    }
    PurgeComm(port_.get(), PURGE_RXCLEAR | PURGE_TXCLEAR);
    rxQueue_.clear();
    txQueue_.clear();
    writePending_ = false;
    simulatedReceiver_ = isSimulated_(portName_);
    return 0;
}

int Win32SerialPort::close() {
    if (!port_) return kNotOpen;
    if (!lineGone_) drainOutput();
    if (writePending_) {
        CancelIoEx(port_.get(), &writeOverlapped_);
        DWORD done = 0;
        GetOverlappedResult(port_.get(), &writeOverlapped_, &done, TRUE);  // the buffer stays until it is let go
        writePending_ = false;
    }
    // The line's settings stay as the session left them: every SetCommState reaches the
    // device, and a rate put back here would reach the bridge right after its release. Only
    // the time-outs, which stay in the computer, are put back.
    if (!lineGone_ && foundTimeoutsKnown_) settings_.setTimeouts(port_.get(), &foundTimeouts_);
    port_.reset();
    readEvent_.reset();
    writeEvent_.reset();
    txQueue_.clear();
    rxQueue_.clear();
    return 1;
}

void Win32SerialPort::drainOutput() {
    // Bounded by the bytes still to go at the session's rate: the last command must leave
    // whole, but a line that never moves may not hold the close for good.
    COMSTAT status{};
    DWORD errors = 0;
    const DWORD driverCount = ClearCommError(port_.get(), &errors, &status) ? status.cbOutQue : 0;
    const std::uint64_t bytes = txQueue_.size() + (writePending_ ? writing_.size() : 0) + driverCount;
    const std::uint64_t rate = std::max<std::uint64_t>(currentRate_, kSlowestRate);
    const auto budgetMs = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(bytes * kBitsPerByte * 1000 / rate + kDrainMarginMs, kLongestDrainMs));
    const auto start = std::chrono::steady_clock::now();
    while (!lineGone_ && msSince(start) < budgetMs) {
        pushTransmitQueue();
        const bool driverEmpty = !ClearCommError(port_.get(), &errors, &status) || status.cbOutQue == 0;
        if (!writePending_ && txQueue_.empty() && driverEmpty) return;
        // Woken when the write in flight ends; a driver queue that only empties gives no
        // sign, so it is looked at again after a few bytes' time.
        if (writePending_) WaitForSingleObject(writeEvent_.get(), kDrainLookMs);
        else Sleep(kDrainLookMs);
    }
}

bool Win32SerialPort::configure(unsigned rate) {
    // The whole line set-up every time, so no setting a driver kept can survive a rate change.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!settings_.getState(port_.get(), &dcb)) return false;
    dcb.BaudRate = rate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;  // DTR and RTS held off by the settings themselves
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // Flow control is off, but a driver refuses settings whose two characters are equal.
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 128;
    dcb.XoffLim = 128;
    if (settings_.setState(port_.get(), &dcb) == 0) return false;
    currentRate_ = rate;
    return true;
}

int Win32SerialPort::setBaud(unsigned rate) {
    if (!port_) return kNotOpen;
    pushTransmitQueue();
    return configure(rate) ? 1 : 0;
}

int Win32SerialPort::setWriteNoWait(int on) {
    writeNoWait_ = on;
    return on;
}

void Win32SerialPort::setReadTimeout(DWORD totalMs) {
    if (totalMs == readTimeout_) return;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = totalMs;
    if (settings_.setTimeouts(port_.get(), &timeouts)) readTimeout_ = totalMs;
}

int Win32SerialPort::kernelWaiting() {
    if (!port_ || lineGone_) return 0;
    COMSTAT status{};
    DWORD errors = 0;
    if (!ClearCommError(port_.get(), &errors, &status)) {
        if (meansLineGone(GetLastError())) markLineGone();
        return 0;
    }
    return static_cast<int>(std::min<DWORD>(status.cbInQue, 0x7FFFFFFF));
}

void Win32SerialPort::pullReceived() {
    const int waiting = kernelWaiting();
    if (waiting <= 0) return;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(waiting));
    setReadTimeout(kSizedReadTimeoutMs);
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent_.get();
    ResetEvent(readEvent_.get());
    DWORD got = 0;
    if (!ReadFile(port_.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(port_.get(), &overlapped, &got, TRUE)) {
            if (meansLineGone(GetLastError())) markLineGone();
            return;
        }
    }
    rxQueue_.append(std::span(chunk).first(got));
}

bool Win32SerialPort::writeInFlight() {
    if (!writePending_) return false;
    DWORD done = 0;
    if (GetOverlappedResult(port_.get(), &writeOverlapped_, &done, FALSE)) {
        writePending_ = false;
        // A write that went out in part leaves the rest first in line.
        if (done < writing_.size()) txQueue_.prepend(std::span(writing_).subspan(done));
        return false;
    }
    if (GetLastError() == ERROR_IO_INCOMPLETE) return true;
    writePending_ = false;
    markLineGone();
    return false;
}

void Win32SerialPort::pushTransmitQueue() {
    if (!port_ || lineGone_ || writeInFlight() || txQueue_.empty()) return;
    writing_.assign(txQueue_.data(), txQueue_.data() + txQueue_.size());
    txQueue_.clear();
    writeOverlapped_ = OVERLAPPED{};
    writeOverlapped_.hEvent = writeEvent_.get();
    ResetEvent(writeEvent_.get());
    DWORD done = 0;
    if (WriteFile(port_.get(), writing_.data(), static_cast<DWORD>(writing_.size()), &done, &writeOverlapped_)) {
        if (done < writing_.size()) txQueue_.append(std::span(writing_).subspan(done));
        return;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        writePending_ = true;
        return;
    }
    markLineGone();
}

int Win32SerialPort::write(const std::uint8_t* bytes, int count) {
    if (!port_) return kNotOpen;
    if (bytes == nullptr || count <= 0) return kNothingToWrite;
    if (lineGone_) return kRefused;
    txQueue_.append({bytes, static_cast<std::size_t>(count)});
    pushTransmitQueue();
    if (lineGone_) return kRefused;
    if (writeNoWait_) return 1;
    while ((writePending_ || !txQueue_.empty()) && !lineGone_) {
        WaitForSingleObject(writeEvent_.get(), 100);
        pushTransmitQueue();
    }
    return lineGone_ ? 0 : count;
}

int Win32SerialPort::read(std::uint8_t* buffer, int largestCount) {
    if (!port_) return kNotOpen;
    if (buffer == nullptr || largestCount <= 0) return 0;
    pushTransmitQueue();
    if (receivedCount() < static_cast<std::size_t>(largestCount)) pullReceived();
    return static_cast<int>(rxQueue_.take(buffer, static_cast<std::size_t>(largestCount)));
}

int Win32SerialPort::bytesWaiting() {
    if (!port_) return kNotOpen;
    pushTransmitQueue();
    return static_cast<int>(std::min<std::size_t>(receivedCount() + static_cast<std::size_t>(kernelWaiting()), 0x7FFFFFFF));
}

int Win32SerialPort::clearReceive() {
    if (!port_) return kNotOpen;
    rxQueue_.clear();
    PurgeComm(port_.get(), PURGE_RXCLEAR);
    return 0;
}

int Win32SerialPort::discardOutput() {
    if (!port_) return kNotOpen;
    if (writePending_) {
        CancelIoEx(port_.get(), &writeOverlapped_);
        DWORD done = 0;
        GetOverlappedResult(port_.get(), &writeOverlapped_, &done, TRUE);
        writePending_ = false;
    }
    txQueue_.clear();
    PurgeComm(port_.get(), PURGE_TXABORT | PURGE_TXCLEAR);
    return 0;
}

void Win32SerialPort::waitForInput(std::uint32_t ms) {
    if (!port_ || lineGone_) return Sleep(ms);
    const auto start = std::chrono::steady_clock::now();
    pushTransmitQueue();
    pullReceived();  // what already waits is not new
    if (lineGone_) return Sleep(ms);
    // One byte, or nothing after ms: the driver ends the read when its total time-out passes.
    setReadTimeout(ms);
    std::uint8_t byte = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent_.get();
    ResetEvent(readEvent_.get());
    DWORD got = 0;
    if (!ReadFile(port_.get(), &byte, 1, &got, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            if (meansLineGone(GetLastError())) markLineGone();
            const std::uint32_t elapsed = msSince(start);
            if (elapsed < ms) Sleep(ms - elapsed);  // sleep, never spin
            return;
        }
        // Meanwhile, queued writes keep going out.
        constexpr std::uint32_t kMargin = 50;  // the driver's own time-out ends the read first
        while (true) {
            const std::uint32_t elapsed = msSince(start);
            const DWORD left = elapsed >= ms + kMargin ? 0 : ms + kMargin - elapsed;
            const HANDLE events[2] = {readEvent_.get(), writeEvent_.get()};
            const DWORD woke = WaitForMultipleObjects(writePending_ ? 2 : 1, events, FALSE, left);
            if (woke == WAIT_OBJECT_0 + 1) {
                pushTransmitQueue();
                continue;
            }
            if (woke != WAIT_OBJECT_0) CancelIoEx(port_.get(), &overlapped);
            break;
        }
        if (!GetOverlappedResult(port_.get(), &overlapped, &got, TRUE)) {
            if (meansLineGone(GetLastError())) markLineGone();
            got = 0;
        }
    }
    if (got == 1) rxQueue_.append({&byte, 1});
}

void Win32SerialPort::idle(std::uint32_t ms) {
    const auto start = std::chrono::steady_clock::now();
    while (port_ && !lineGone_ && writePending_) {
        const std::uint32_t elapsed = msSince(start);
        if (elapsed >= ms) return;
        WaitForSingleObject(writeEvent_.get(), ms - elapsed);
        pushTransmitQueue();
    }
    const std::uint32_t elapsed = msSince(start);
    if (elapsed < ms) Sleep(ms - elapsed);
}

std::string Win32SerialPort::openProblem() const {
    return openFailureHint(portName_, static_cast<int>(lastOpenError_));
}

void Win32SerialPort::markLineGone() {
    // The device vanished: from now on nothing is received and writes fail, so the callers'
    // time-outs end the session; close still releases the port.
    lineGone_ = true;
    txQueue_.clear();
}

}  // namespace quillmate
