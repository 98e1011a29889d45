#pragma once
// A port that delivers a script of bytes at chosen virtual times and records what is
// written: enough to test the waits without a receiver.
#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include "link/port/serial_port.h"
#include "sim/virtual_clock.h"

namespace quillmate::testing {

class ScriptedPort final : public SerialPort {
public:
    explicit ScriptedPort(sim::VirtualClock& clock) : clock_(clock) {}

    // Bytes arrive in time order; bytes for the same moment keep the order they were given in.
    void deliverAt(std::uint32_t ms, std::vector<std::uint8_t> bytes) {
        const sim::Nanos at = ms * sim::kNanosPerMs;
        auto where = std::upper_bound(script_.begin(), script_.end(), at,
                                      [](sim::Nanos t, const Timed& timed) { return t < timed.at; });
        for (auto b : bytes) where = script_.insert(where, {at, b}) + 1;
    }

    std::vector<std::uint8_t> written;
    std::vector<std::size_t> writeSizes;  // one entry per write
    int opened = 0;

    int open(int, int, int) override {
        opened = 1;
        return 0;
    }
    int close() override {
        if (!opened) return kNotOpen;
        opened = 0;
        return 1;
    }
    int setBaud(unsigned) override { return opened ? 1 : kNotOpen; }
    int setWriteNoWait(int on) override { return on; }
    int write(const std::uint8_t* bytes, int count) override {
        if (count <= 0) return kNothingToWrite;
        written.insert(written.end(), bytes, bytes + count);
        writeSizes.push_back(static_cast<std::size_t>(count));
        return 1;
    }
    int read(std::uint8_t* buffer, int largestCount) override {
        int n = 0;
        while (n < largestCount && arrived() > 0) {
            buffer[n++] = script_.front().byte;
            script_.pop_front();
        }
        return n;
    }
    // Runs before every count of waiting bytes: lets a test deliver bytes between two calls
    // of the code under test, at the same virtual moment.
    std::function<void()> beforeCount;

    int bytesWaiting() override {
        if (beforeCount) beforeCount();
        return static_cast<int>(arrived());
    }
    int clearReceive() override {
        while (arrived() > 0) script_.pop_front();
        return 0;
    }
    int discardOutput() override { return opened ? 0 : kNotOpen; }
    void waitForInput(std::uint32_t ms) override {
        const sim::Nanos end = clock_.now() + ms * sim::kNanosPerMs;
        const std::size_t before = arrived();
        if (script_.size() > before && script_[before].at <= end)
            clock_.advanceTo(script_[before].at);
        else
            clock_.advanceTo(end);
    }
    void idle(std::uint32_t ms) override { clock_.advanceBy(ms * sim::kNanosPerMs); }
    bool lineGone() const override { return false; }
    bool reachesSimulatedReceiver() const override { return true; }

    std::size_t arrived() const {
        const auto end = std::partition_point(script_.begin(), script_.end(),
                                              [this](const Timed& timed) { return timed.at <= clock_.now(); });
        return static_cast<std::size_t>(end - script_.begin());
    }

private:
    struct Timed {
        sim::Nanos at;
        std::uint8_t byte;
    };
    sim::VirtualClock& clock_;
    std::deque<Timed> script_;
};

}  // namespace quillmate::testing
