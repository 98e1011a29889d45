#pragma once
// The simulated receiver: the bridge microcontroller and the GPS module behind it, driven by
// time and bytes and independent of how it is attached. The host side tells it what it
// writes and which rate it sets; the receiver answers with bytes that arrive at set times.
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <span>
#include <string>
#include <vector>

#include "bridge/bridge_version.h"
#include "sim/device_line.h"
#include "sim/module_model.h"

namespace quillmate::sim {

inline constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

// One byte on the line: when it has fully arrived, the rate it left at (kGarbledRate when a
// rate change caught it half sent) and, from the host, the timeline entry of its write.
struct TimedByte {
    Nanos at;
    std::uint8_t byte;
    unsigned rate;
    std::size_t event;
};
inline constexpr unsigned kGarbledRate = 0;

class Receiver final : private DeviceLine {
public:
    explicit Receiver(ReceiverConfig config);
    ~Receiver() override;

    // The host's side of the line.
    void hostWrite(Nanos now, std::span<const std::uint8_t> bytes, unsigned hostRate);
    void hostRateChanged(Nanos now, unsigned rate);
    void advanceTo(Nanos t);
    // The earliest moment after `after` at which something happens, kNever if nothing will.
    Nanos nextEventTime(Nanos after) const;
    bool unplugged(Nanos now) const { return config_.unplugAt && now >= *config_.unplugAt; }
    // Drops the host's bytes still queued beyond what the device holds: a flush of the port.
    void discardHostBytes(Nanos now);
    // Unplugged and plugged in again: the bridge starts afresh at its base rate, and the
    // module starts its firmware at its usual rate, or answers nothing when its firmware was
    // left half-written. A module in its boot loader stays there until this.
    void powerCycle(Nanos now);

    // Bytes toward the host, oldest first; the attachment takes them when they are due.
    std::deque<TimedByte>& toHost() { return toHost_; }

    const Observations& seen() const { return seen_; }
    const ReceiverConfig& settings() const { return config_; }
    bool passingThrough() const { return passingThrough_; }
    unsigned bridgeRate() const { return bridgeRate_; }
    unsigned moduleRate() const { return module_->rate(); }
    const ModuleModel& module() const { return *module_; }

    // How a byte looks to a receiver listening at another rate than it was sent at.
    static std::uint8_t garbled(std::uint8_t byte) { return static_cast<std::uint8_t>(byte ^ 0xA5); }
    static Nanos byteTime(unsigned rate) { return rate ? 10'000'000'000LL / rate : 0; }

private:
    struct Timer {
        Nanos at;
        std::uint64_t order;
        std::function<void()> action;
        bool operator>(const Timer& other) const { return at != other.at ? at > other.at : order > other.order; }
    };

    // DeviceLine
    Nanos now() const override { return time_; }
    void sendFromModule(std::span<const std::uint8_t> bytes, unsigned rate) override;
    void after(Nanos delay, std::function<void()> action) override;
    Observations& observations() override { return seen_; }
    const ReceiverConfig& config() const override { return config_; }

    void receiveFromHost(const TimedByte& byte);
    Nanos pace(unsigned rate) const { return config_.pacing ? byteTime(rate) : 0; }
    void chatter();
    void retimeQueuedHostBytes(Nanos now, unsigned rate);
    void switchBridgeRate(unsigned rate);
    void bridgeCommand(const std::string& command);
    void bridgeReply(const std::string& text);
    void send(std::span<const std::uint8_t> bytes, unsigned rate);
    bool legacy() const { return config_.legacyBridge; }
    void pullThePlug();

    ReceiverConfig config_;
    Observations seen_;
    Nanos time_ = 0;
    std::deque<TimedByte> fromHost_;
    std::deque<TimedByte> toHost_;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers_;
    std::uint64_t timerOrder_ = 0;
    Nanos hostLineFree_ = 0;
    Nanos deviceLineFree_ = 0;
    bool dead_ = false;

    unsigned hostRate_ = 0;
    Nanos releaseRateSince_ = 0;  // when the host last moved to the release rate

    unsigned bridgeRate_;
    bool bridgeSwitching_ = false;
    bool passingThrough_ = false;
    std::string commandLine_;
    int versionReads_ = 0;
    std::unique_ptr<ModuleModel> module_;
    bool firmwareWorks_ = true;
    bool released_ = false;  // since the last release and until pass-through again
};

// The bytes toward the host that have arrived by `now`, as a host listening at hostRate hears
// them (a byte sent at another rate arrives garbled), taken off the receiver's queue.
std::vector<std::uint8_t> takeDueBytesToHost(Receiver& receiver, Nanos now, unsigned hostRate);

}  // namespace quillmate::sim
