#include "sim/sim_port.h"

namespace quillmate::sim {

int SimPort::open(int index, int, int) {
    if (index < 0 || index > 255) return kIndexOutOfRange;
    if (open_) return kCannotOpen;
    open_ = true;
    ++opens_;
    rate_ = 19200;
    receiver_.hostRateChanged(clock_.now(), rate_);
    return 0;
}

int SimPort::close() {
    if (!open_) return kNotOpen;
    open_ = false;
    return 1;
}

int SimPort::setBaud(unsigned rate) {
    if (!open_) return kNotOpen;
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

std::size_t SimPort::arrived() {
    receiver_.advanceTo(clock_.now());
    std::size_t n = 0;
    for (const TimedByte& byte : receiver_.toHost()) {
        if (byte.at > clock_.now()) break;
        ++n;
    }
    return n;
}

int SimPort::read(std::uint8_t* buffer, int largestCount) {
    if (!open_) return kNotOpen;
    if (buffer == nullptr || largestCount <= 0) return 0;
    const std::size_t n = std::min(arrived(), static_cast<std::size_t>(largestCount));
    auto& queue = receiver_.toHost();
    for (std::size_t i = 0; i < n; ++i) {
        const TimedByte byte = queue.front();
        queue.pop_front();
        buffer[i] = byte.rate == rate_ ? byte.byte : Receiver::garbled(byte.byte);
    }
    return static_cast<int>(n);
}

int SimPort::bytesWaiting() {
    if (!open_) return kNotOpen;
    return static_cast<int>(arrived());
}

int SimPort::clearReceive() {
    if (!open_) return kNotOpen;
    const std::size_t n = arrived();
    auto& queue = receiver_.toHost();
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    return 0;
}

void SimPort::waitForInput(std::uint32_t ms) {
    const Nanos end = clock_.now() + static_cast<Nanos>(ms) * kNanosPerMs;
    const std::size_t before = open_ ? arrived() : 0;
    while (clock_.now() < end) {
        const Nanos next = receiver_.nextEventTime(clock_.now());
        clock_.advanceTo(std::min(next, end));
        if (open_ && arrived() > before) return;
    }
    receiver_.advanceTo(clock_.now());
}

void SimPort::idle(std::uint32_t ms) {
    clock_.advanceBy(static_cast<Nanos>(ms) * kNanosPerMs);
    receiver_.advanceTo(clock_.now());
}

}  // namespace quillmate::sim
