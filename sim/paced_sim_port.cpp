#include "sim/paced_sim_port.h"

#include <algorithm>
#include "os/system_sleep.h"

namespace quillmate::sim {
namespace {

constexpr Nanos kShortestSleep = 4 * kNanosPerMs;

}  // namespace

PacedSimPort::PacedSimPort(ReceiverConfig config, Sleep sleep, RealTime realTime)
    : ForwardingPort(port_),
      start_(std::chrono::steady_clock::now()),
      sleep_(sleep ? std::move(sleep) : Sleep(sleepFor)),
      realTime_(std::move(realTime)),
      receiver_(std::move(config)),
      port_(receiver_, clock_) {}

Nanos PacedSimPort::realNow() const {
    if (realTime_) return realTime_();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
}

int PacedSimPort::open(int index, int receiveQueueSize, int transmitQueueSize) {
    catchUp();
    return port_.open(index, receiveQueueSize, transmitQueueSize);
}

int PacedSimPort::close() {
    catchUp();
    return port_.close();
}

int PacedSimPort::setBaud(unsigned rate) {
    catchUp();
    return port_.setBaud(rate);
}

int PacedSimPort::write(const std::uint8_t* bytes, int count) {
    catchUp();
    return port_.write(bytes, count);
}

int PacedSimPort::read(std::uint8_t* buffer, int largestCount) {
    catchUp();
    return port_.read(buffer, largestCount);
}

int PacedSimPort::bytesWaiting() {
    catchUp();
    return port_.bytesWaiting();
}

int PacedSimPort::clearReceive() {
    catchUp();
    return port_.clearReceive();
}

int PacedSimPort::discardOutput() {
    catchUp();
    return port_.discardOutput();
}

void PacedSimPort::waitForInput(std::uint32_t ms) {
    catchUp();
    const Nanos end = clock_.now() + static_cast<Nanos>(ms) * kNanosPerMs;
    const int before = std::max(port_.bytesWaiting(), 0);
    while (clock_.now() < end) {
        // Sleep for real until the receiver next does something, or the wait ends. During a
        // transfer the receiver takes a byte every few hundred microseconds, and Windows turns
        // a sleep that short into none at all: sleep at least a few milliseconds (the host's
        // own wakes after a byte take about as long on a real port).
        const Nanos next = std::min(receiver_.nextEventTime(clock_.now()), end);
        // Real time may already be past the wait's end: then it sleeps nothing, never a
        // negative duration.
        const Nanos now = realNow();
        const Nanos shortest = std::min(kShortestSleep, end - now);
        sleep_(std::chrono::nanoseconds(std::max({next - now, shortest, Nanos{0}})));
        catchUp();
        if (port_.bytesWaiting() > before) return;
    }
}

void PacedSimPort::idle(std::uint32_t ms) {
    sleep_(std::chrono::milliseconds(ms));
    catchUp();
}

}  // namespace quillmate::sim
