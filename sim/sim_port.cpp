/*
 * Presents a Receiver as a serial port on a virtual clock. Bytes that are due move from the
 * receiver into heard_, garbled if they were sent at another rate than the port's, and reads are
 * served from there. Of the calls here only waitForInput and idle move the clock, so a read never
 * waits.
 */
#include "sim/sim_port.h"

#include <algorithm>

namespace quillmate::sim {

int SimPort::open(int index, int, int) {
    if (index < 0 || index > 255) return kIndexOutOfRange;
    if (open_ || receiver_.settings().portHeldElsewhere) return kCannotOpen;
    open_ = true;
    ++opens_;
    rate_ = 19200;
    // Opening counts as a rate change for the receiver, so it also retimes queued host bytes and
    // can end a hold at 300 bit/s.
    receiver_.hostRateChanged(clock_.now(), rate_);
    // What arrived while the port was closed is gone.
    hearArrivedBytes();
    heard_.clear();
    return 0;
}

int SimPort::close() {
    if (!open_) return kNotOpen;
    open_ = false;
    heard_.clear();
    return 1;
}

int SimPort::setBaud(unsigned rate) {
    if (!open_) return kNotOpen;
    hearArrivedBytes();  // bytes already in were heard at the old rate
    rate_ = rate;
    receiver_.hostRateChanged(clock_.now(), rate);
    return 1;
}

int SimPort::write(const std::uint8_t* bytes, int count) {
    if (!open_) return kNotOpen;
    if (bytes == nullptr || count <= 0) return kNothingToWrite;
    if (receiver_.unplugged(clock_.now())) return kRefused;
    receiver_.hostWrite(clock_.now(), {bytes, static_cast<std::size_t>(count)}, rate_);
    return 1;
}

void SimPort::hearArrivedBytes() {
    receiver_.advanceTo(clock_.now());
    auto& queue = receiver_.toHost();
    while (!queue.empty() && queue.front().at <= clock_.now()) {
        const TimedByte byte = queue.front();
        queue.pop_front();
        // Each byte is heard at the rate the port ran at when it came in.
        if (open_) heard_.push_back(byte.rate == rate_ ? byte.byte : Receiver::garbled(byte.byte));
    }
}

std::size_t SimPort::arrived() {
    hearArrivedBytes();
    return heard_.size();
}

int SimPort::read(std::uint8_t* buffer, int largestCount) {
    if (!open_) return kNotOpen;
    if (buffer == nullptr || largestCount <= 0) return 0;
    // arrived() first takes in what is due by now; if nothing is, the read returns 0.
    const std::size_t n = std::min(arrived(), static_cast<std::size_t>(largestCount));
    std::copy_n(heard_.begin(), n, buffer);
    heard_.erase(heard_.begin(), heard_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
}

int SimPort::bytesWaiting() {
    if (!open_) return kNotOpen;
    return static_cast<int>(arrived());
}

int SimPort::clearReceive() {
    if (!open_) return kNotOpen;
    hearArrivedBytes();
    heard_.clear();
    return 0;
}

int SimPort::discardOutput() {
    if (!open_) return kNotOpen;
    receiver_.discardHostBytes(clock_.now());
    return 0;
}

// Jumps the clock from one event to the next, and never past the end of the wait. Bytes already
// waiting at the start do not end it; only a new arrival does.
void SimPort::waitForInput(std::uint32_t ms) {
    const Nanos end = clock_.now() + static_cast<Nanos>(ms) * kNanosPerMs;
    const std::size_t before = open_ ? arrived() : 0;
    while (clock_.now() < end) {
        const Nanos next = receiver_.nextEventTime(clock_.now());
        clock_.advanceTo(std::min(next, end));
        // The event may have been a timer or a host byte reaching the device, which brings the
        // host nothing, so the wait goes on.
        if (open_ && arrived() > before) return;
    }
    hearArrivedBytes();
}

void SimPort::idle(std::uint32_t ms) {
    clock_.advanceBy(static_cast<Nanos>(ms) * kNanosPerMs);
    hearArrivedBytes();
}

}  // namespace quillmate::sim
