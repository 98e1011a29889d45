/*
 * Drives one simulated receiver in real time from the master end of a pseudo-terminal. open()
 * creates the pair and sets the zero of the clock; serve() then loops until stop or unplug. Each
 * round takes one time stamp and one host rate, feeds the host's bytes to the model, advances it,
 * writes what is due and sleeps in poll until the next event. Output the host has not yet taken
 * waits in pendingOut_ between rounds.
 */
#include "sim/linux/pty_receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>

#include "link/discovery/com_port_table.h"
#include "link/serial/linux/line_rate.h"

namespace quillmate::sim {
namespace {

// The host's rate is looked at least this often, so the 300 ms release pulse is never missed.
constexpr Nanos kRatePollInterval = ms(10);

Nanos steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PtyReceiver::PtyReceiver(ReceiverConfig config) : receiver_(std::move(config)) {}

Nanos PtyReceiver::now() const { return steadyNanos() - start_; }

bool PtyReceiver::open() {
    int master = -1, slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    master_.reset(master);
    slaveHeld_.reset(slave);
    // takeHostBytes() and deliverDueBytes() loop until read or write has nothing more to do; on a
    // blocking master they would stall the whole round there.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    slavePath_ = name;
    start_ = steadyNanos();
    // The delay is looked at only here, so leaveAfterClose() has to come before open(); set later,
    // there would be no watch to report the closes.
    if (leaveDelay_) {
        // Our own hold on the slave was opened before the watch, so every event is the host's.
        hostOpens_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!hostOpens_ || inotify_add_watch(hostOpens_.get(), name, IN_OPEN | IN_CLOSE) < 0) return false;
    }
    return true;
}

void PtyReceiver::followHostOpenAndClose(Nanos t) {
    if (!hostOpens_) return;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = ::read(hostOpens_.get(), events, sizeof events);
        if (n <= 0) return;
        // Records vary in length: a header, then event.len bytes of name. The last record wins, so
        // a close followed by an open in one batch leaves no departure pending.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, events + at, sizeof event);
            if (event.mask & IN_OPEN) leaveAt_.reset();
            if (event.mask & IN_CLOSE) leaveAt_ = t + *leaveDelay_;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
}

void PtyReceiver::unplug() {
    master_.reset();  // the host sees the device vanish
    slaveHeld_.reset();
    hostOpens_.reset();
}

std::optional<int> PtyReceiver::comNumber() const { return comNumberOfDevice(slavePath_); }

void PtyReceiver::takeHostBytes(Nanos t, unsigned rate) {
    std::uint8_t chunk[4096];
    while (true) {
        const ssize_t n = ::read(master_.get(), chunk, sizeof chunk);
        if (n <= 0) return;
        receiver_.hostWrite(t, {chunk, static_cast<std::size_t>(n)}, rate);
    }
}

void PtyReceiver::deliverDueBytes(Nanos t, unsigned rate) {
    for (const std::uint8_t byte : takeDueBytesToHost(receiver_, t, rate)) pendingOut_ += static_cast<char>(byte);
    while (!pendingOut_.empty()) {
        const ssize_t n = ::write(master_.get(), pendingOut_.data(), pendingOut_.size());
        if (n <= 0) return;  // the host reads slowly: the rest goes out later
        pendingOut_.erase(0, static_cast<std::size_t>(n));
    }
}

unsigned PtyReceiver::followHostRate(Nanos t) {
    const unsigned rate = readLineRate(master_.get());
    // hostRate_ starts at 0, so the first nonzero rate counts as a change and reaches the model.
    if (rate != hostRate_) {
        hostRate_ = rate;
        receiver_.hostRateChanged(t, rate);
    }
    return rate;
}

bool PtyReceiver::serve(const std::atomic<bool>& stop) {
    while (!stop.load() && master_) {
        const Nanos t = now();
        const unsigned rate = followHostRate(t);
        takeHostBytes(t, rate);
        receiver_.advanceTo(t);
        followHostOpenAndClose(t);
        if (receiver_.unplugged(t) || (leaveAt_ && t >= *leaveAt_)) {
            unplug();
            return true;
        }
        deliverDueBytes(t, rate);
        Nanos next = std::min(receiver_.nextEventTime(t), t + kRatePollInterval);
        if (leaveAt_) next = std::min(next, *leaveAt_);
        // Rounded up to whole milliseconds: 2.3 ms left waits 3. Rounding down would wake early
        // and spin on zero waits. A time already past gives 0.
        const int waitMs = static_cast<int>(std::max<Nanos>(0, (next - now() + kNanosPerMs - 1) / kNanosPerMs));
        // POLLOUT is asked for only while bytes are pending; a writable master would otherwise end
        // every poll at once.
        pollfd p[2] = {{master_.get(), static_cast<short>(POLLIN | (pendingOut_.empty() ? 0 : POLLOUT)), 0},
                       {hostOpens_.get(), POLLIN, 0}};
        poll(p, hostOpens_ ? 2 : 1, waitMs);
    }
    // A rate the host set just before the stop still counts (it may end a release).
    if (master_) followHostRate(now());
    return false;
}

}  // namespace quillmate::sim
