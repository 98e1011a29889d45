#include "sim/receiver.h"

#include <cstdio>

namespace quillmate::sim {
namespace {

constexpr unsigned kReleaseRate = 300;  // 300 bit/s held long enough ends pass-through
// The bridge counts a release only when 300 bit/s was held for most of the host's 300 ms;
// a rate that merely flickers through 300 is not one.
constexpr Nanos kReleaseHold = ms(250);
constexpr unsigned kNonLegacyModuleRate = 9600;
constexpr std::size_t kLongestCommand = 16;

std::string hexText(std::span<const std::uint8_t> bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

}  // namespace

Receiver::Receiver(ReceiverConfig config) : config_(std::move(config)), bridgeRate_(config_.bridgeRate) {
    // A legacy bridge links to the module at the rate it was found at; a newer bridge passes
    // through at whatever rate the host sets, and its module runs at 9600.
    module_ = std::make_unique<ModuleModel>(static_cast<DeviceLine&>(*this), legacy() ? config_.bridgeRate : kNonLegacyModuleRate);
}

Receiver::~Receiver() = default;

void Receiver::hostWrite(Nanos now, std::span<const std::uint8_t> bytes, unsigned hostRate) {
    advanceTo(now);
    seen_.writes.push_back({now, hostRate, {bytes.begin(), bytes.end()}});
    if (dead_) return;
    Nanos at = std::max(now, hostLineFree_);
    for (std::uint8_t b : bytes) {
        at += config_.pacing ? byteTime(hostRate) : 0;
        fromHost_.push_back({at, b, hostRate});
    }
    hostLineFree_ = at;
}

void Receiver::hostRateChanged(Nanos now, unsigned rate) {
    advanceTo(now);
    seen_.ratesSeen.push_back(rate);
    const bool wasAtReleaseRate = hostRate_ == kReleaseRate;
    hostRate_ = rate;
    if (rate == kReleaseRate) releaseRateSince_ = now;
    if (dead_ || !wasAtReleaseRate || rate == kReleaseRate) return;
    if (!passingThrough_) return;
    if (now - releaseRateSince_ < kReleaseHold) {
        seen_.events.push_back("300 bit/s too short to release");
        return;
    }
    passingThrough_ = false;
    commandLine_.clear();
    seen_.events.push_back("released");
}

void Receiver::advanceTo(Nanos t) {
    while (!dead_) {
        const Nanos nextInput = fromHost_.empty() ? kNever : fromHost_.front().at;
        const Nanos nextTimer = timers_.empty() ? kNever : timers_.top().at;
        const Nanos next = std::min(nextInput, nextTimer);
        if (config_.unplugAt && *config_.unplugAt <= std::min(next, t)) {
            time_ = *config_.unplugAt;
            return pullThePlug();
        }
        if (next > t) break;
        time_ = next;
        if (nextInput <= nextTimer) {
            const TimedByte byte = fromHost_.front();
            fromHost_.pop_front();
            receiveFromHost(byte);
        } else {
            auto action = timers_.top().action;
            timers_.pop();
            action();
        }
    }
    time_ = std::max(time_, t);
}

Nanos Receiver::nextEventTime(Nanos after) const {
    Nanos next = kNever;
    if (!dead_) {
        if (!fromHost_.empty()) next = std::min(next, fromHost_.front().at);
        if (!timers_.empty()) next = std::min(next, timers_.top().at);
        if (config_.unplugAt && *config_.unplugAt > after) next = std::min(next, *config_.unplugAt);
    }
    for (const TimedByte& byte : toHost_)
        if (byte.at > after) {
            next = std::min(next, byte.at);
            break;
        }
    return next;
}

void Receiver::pullThePlug() {
    dead_ = true;
    fromHost_.clear();
    toHost_.clear();
    while (!timers_.empty()) timers_.pop();
    seen_.events.push_back("unplugged");
}

void Receiver::after(Nanos delay, std::function<void()> action) {
    timers_.push({time_ + delay, timerOrder_++, std::move(action)});
}

void Receiver::send(std::span<const std::uint8_t> bytes, unsigned rate) {
    Nanos at = std::max(time_, deviceLineFree_);
    for (std::uint8_t b : bytes) {
        at += config_.pacing ? byteTime(rate) : 0;
        toHost_.push_back({at, b, rate});
    }
    deviceLineFree_ = at;
}

void Receiver::sendFromModule(std::span<const std::uint8_t> bytes, unsigned rate) {
    if (passingThrough_) send(bytes, rate);  // in command mode the bridge does not forward
}

void Receiver::receiveFromHost(const TimedByte& byte) {
    seen_.received.push_back(byte.byte);
    if (!config_.bridgePresent) return;
    if (passingThrough_) {
        if (byte.rate != module_->rate()) {
            ++seen_.noiseBytes;
            return module_->lineNoise();
        }
        return module_->receive(byte.byte);
    }
    if (byte.rate != bridgeRate_) {  // not understood at this rate
        ++seen_.noiseBytes;
        commandLine_.clear();
        return;
    }
    if (byte.byte == '\n') {
        std::string command = commandLine_;
        commandLine_.clear();
        if (!command.empty() && command.back() == '\r') command.pop_back();
        return bridgeCommand(command);
    }
    if (commandLine_.size() < kLongestCommand) commandLine_ += static_cast<char>(byte.byte);
}

void Receiver::bridgeReply(const std::string& text) {
    const unsigned rate = bridgeRate_;
    after(config_.bridgeAnswerDelay, [this, text, rate] {
        if (!passingThrough_) send({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, rate);
    });
}

void Receiver::bridgeCommand(const std::string& command) {
    seen_.events.push_back(command);
    if (command == "&A") {
        ++seen_.probes;
        return bridgeReply("00");
    }
    if (command == "&B") {
        auto record = config_.versionRecord;
        if (versionReads_++ > 0) record[BridgeVersion::kConfirmByte] = config_.legacyRereadByte17;
        std::string text = hexText(record);
        if (config_.nonHexVersionReply) text[1] = 'G';
        return bridgeReply(text);
    }
    if (command == "&C01" || command == "&C33" || command == "&C67") {
        if (!legacy()) return seen_.violations.push_back("rate command to a bridge that has none");
        bridgeRate_ = command == "&C01" ? 250000 : command == "&C33" ? 9600 : 4800;
        return;
    }
    if (command == "&D") {
        passingThrough_ = true;
        return;
    }
    seen_.violations.push_back("unknown bridge command " + command);
}

}  // namespace quillmate::sim
