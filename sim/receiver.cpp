/*
 * Plays the device end of a serial line in virtual time. Host writes become bytes with arrival
 * times in fromHost_, replies become timed bytes in toHost_, and advanceTo runs queued host bytes
 * and timers in time order. Each byte that arrives goes to the bridge's command parser or, after
 * &D, to the module model, until a long enough hold at 300 bit/s brings the parser back. Host
 * calls that change state advance to their own moment first, so that earlier work is settled under
 * the old state.
 */
#include "sim/receiver.h"

#include <algorithm>
#include <cstdio>

namespace quillmate::sim {
namespace {

constexpr unsigned kReleaseRate = 300;  // 300 bit/s held long enough ends pass-through
// The bridge counts a release only when 300 bit/s was held for most of the host's 300 ms;
// a rate that merely flickers through 300 is not one.
constexpr Nanos kReleaseHold = ms(250);
constexpr unsigned kNonLegacyModuleRate = 9600;
// Bytes past this length are dropped until the newline, so commandLine_ cannot grow without bound.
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

// The first bytes of a write or reply, as the timeline shows them.
std::string textOf(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kShown = 24;
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kShown)));
}

}  // namespace

// config_ is declared before bridgeRate_, so it is already filled when bridgeRate_ reads from it.
Receiver::Receiver(ReceiverConfig config) : config_(std::move(config)), bridgeRate_(config_.bridgeRate) {
    // A legacy bridge links to the module at the rate it was found at; a newer bridge passes
    // through at whatever rate the host sets, and its module runs at 9600.
    module_ = std::make_unique<ModuleModel>(static_cast<DeviceLine&>(*this), legacy() ? config_.bridgeRate : kNonLegacyModuleRate);
    if (config_.chatterEvery) after(*config_.chatterEvery, [this] { chatter(); });
}

// Sets its own next timer, so one call from the constructor keeps the bytes coming until timers_
// is emptied. The interval must be above zero, or advanceTo would never run out of due timers.
void Receiver::chatter() {
    constexpr std::uint8_t kChatter = 'x';
    send(std::span(&kChatter, 1), bridgeRate_);
    after(*config_.chatterEvery, [this] { chatter(); });
}

Receiver::~Receiver() = default;

void Receiver::hostWrite(Nanos now, std::span<const std::uint8_t> bytes, unsigned hostRate) {
    advanceTo(now);
    seen_.writes.push_back({now, hostRate, {bytes.begin(), bytes.end()}});
    // The entry's index travels with each byte, so that advanceTo can later fill in when the write
    // really started and ended.
    const std::size_t event = seen_.timeline.size();
    seen_.timeline.push_back({TimelineEvent::Kind::write, now, now, hostRate, textOf(bytes)});
    if (dead_) return;
    // The bytes queue behind those still leaving the port, one after the other.
    Nanos at = std::max(now, hostLineFree_);
    for (std::uint8_t b : bytes) {
        // Each byte is stamped with the moment it has fully arrived. At 9600 a byte takes
        // 10,000,000,000 / 9600 = 1,041,666 ns, so two bytes written at 0 on a free line are due
        // at 1,041,666 and 2,083,332.
        at += pace(hostRate);
        fromHost_.push_back({at, b, hostRate, event});
    }
    hostLineFree_ = at;
}

void Receiver::retimeQueuedHostBytes(Nanos now, unsigned rate) {
    // As a UART does: the byte on the line when the rate changes is garbled, every byte still
    // queued leaves at the new rate.
    Nanos lineFree = now;
    for (TimedByte& byte : fromHost_) {
        // A garbled byte has rate 0 and thus pace 0, so its start can no longer be worked out and
        // its rate must mark it. Example: three bytes written at 0 at 9600, rate set to 300 at
        // 1,500,000 ns. The second began at 1,041,666 and is garbled in place; the third moves to
        // 2,083,332 + 33,333,333 = 35,416,665.
        const bool started = byte.rate == kGarbledRate || byte.at - pace(byte.rate) < now;
        if (started) {
            byte.rate = kGarbledRate;
        } else {
            // Back to back from the line falling free, but not before the write was made (a
            // write that has not started to leave still carries the moment it was made).
            byte.rate = rate;
            byte.at = std::max(lineFree, seen_.timeline[byte.event].at) + pace(rate);
        }
        lineFree = byte.at;
    }
    if (!fromHost_.empty()) hostLineFree_ = lineFree;
}

// Release is judged when the host leaves 300 bit/s, because only then is the length of the hold
// known. Set at 1000 ms and left at 1300 ms, it lasted 300 ms and releases; left at 1100 ms, it is
// only logged as too short.
void Receiver::hostRateChanged(Nanos now, unsigned rate) {
    advanceTo(now);
    seen_.ratesSeen.push_back(rate);
    seen_.timeline.push_back({TimelineEvent::Kind::rate, now, now, rate, {}});
    retimeQueuedHostBytes(now, rate);
    const bool wasAtReleaseRate = hostRate_ == kReleaseRate;
    hostRate_ = rate;
    // Setting 300 again while already there restarts the hold.
    if (rate == kReleaseRate) releaseRateSince_ = now;
    if (dead_ || !wasAtReleaseRate || rate == kReleaseRate) return;
    if (!passingThrough_) return;
    if (now - releaseRateSince_ < kReleaseHold) {
        seen_.events.push_back("300 bit/s too short to release");
        return;
    }
    passingThrough_ = false;
    released_ = true;
    commandLine_.clear();
    seen_.events.push_back("released");
}

// Runs everything due up to and including t. time_ takes each event's own moment before the event
// is handled, so delays and replies that start there count from that moment and not from t.
void Receiver::advanceTo(Nanos t) {
    while (!dead_) {
        const Nanos nextInput = fromHost_.empty() ? kNever : fromHost_.front().at;
        const Nanos nextTimer = timers_.empty() ? kNever : timers_.top().at;
        const Nanos next = std::min(nextInput, nextTimer);
        // Unplugging wins a tie: a byte or timer due at the same moment is not handled.
        if (config_.unplugAt && *config_.unplugAt <= std::min(next, t)) {
            time_ = *config_.unplugAt;
            return pullThePlug();
        }
        if (next > t) break;
        time_ = next;
        if (nextInput <= nextTimer) {
            const TimedByte byte = fromHost_.front();
            fromHost_.pop_front();
            TimelineEvent& write = seen_.timeline[byte.event];
            // Only the first byte of a write sets its start; later ones just move its end.
            if (!write.departed) write.at = byte.at - pace(byte.rate);
            write.departed = true;
            write.end = byte.at;
            receiveFromHost(byte);
        } else {
            // Copied and popped before it runs, because the action may itself push timers and
            // reorder the queue.
            auto action = timers_.top().action;
            timers_.pop();
            action();
        }
    }
    time_ = std::max(time_, t);
}

// Queued host bytes and timers are not compared with `after`, so the receiver must already have
// been advanced to that moment.
Nanos Receiver::nextEventTime(Nanos after) const {
    Nanos next = kNever;
    if (!dead_) {
        if (!fromHost_.empty()) next = std::min(next, fromHost_.front().at);
        if (!timers_.empty()) next = std::min(next, timers_.top().at);
        if (config_.unplugAt && *config_.unplugAt > after) next = std::min(next, *config_.unplugAt);
    }
    // Bytes that are due but not yet taken are skipped. send stamps bytes in order of time, so the
    // first later one is the earliest.
    for (const TimedByte& byte : toHost_)
        if (byte.at > after) {
            next = std::min(next, byte.at);
            break;
        }
    return next;
}

void Receiver::discardHostBytes(Nanos now) {
    advanceTo(now);
    if (fromHost_.size() <= config_.deviceHeldBytes) return;
    // The oldest bytes stay: with 4096 held, a queue of 5000 loses its last 904.
    fromHost_.resize(config_.deviceHeldBytes);
    hostLineFree_ = fromHost_.empty() ? now : fromHost_.back().at;
    seen_.events.push_back("output discarded");
}

void Receiver::powerCycle(Nanos now) {
    advanceTo(now);
    // Must be asked of the old module before it is replaced below. Once false, it stays false
    // through later power cycles.
    firmwareWorks_ = firmwareWorks_ && module_->firmwareWhole();
    dead_ = false;
    // A moment already past would pull the plug again at the next advanceTo.
    config_.unplugAt.reset();
    fromHost_.clear();
    toHost_.clear();
    while (!timers_.empty()) timers_.pop();
    hostLineFree_ = deviceLineFree_ = now;
    bridgeRate_ = config_.bridgeRate;
    bridgeSwitching_ = false;
    passingThrough_ = false;
    released_ = false;
    commandLine_.clear();
    versionReads_ = 0;
    module_ = std::make_unique<ModuleModel>(static_cast<DeviceLine&>(*this),
                                            legacy() ? config_.bridgeRate : kNonLegacyModuleRate, firmwareWorks_);
    seen_.events.push_back("power cycle");
}

// Bytes under way in both directions are lost, even those due to the host but not yet taken. dead_
// then keeps advanceTo from handling anything until powerCycle.
void Receiver::pullThePlug() {
    dead_ = true;
    fromHost_.clear();
    toHost_.clear();
    while (!timers_.empty()) timers_.pop();
    seen_.events.push_back("unplugged");
}

// The rising order number makes timers due at the same moment run in the order they were set,
// which a priority queue alone does not promise.
void Receiver::after(Nanos delay, std::function<void()> action) {
    timers_.push({time_ + delay, timerOrder_++, std::move(action)});
}

void Receiver::send(std::span<const std::uint8_t> bytes, unsigned rate) {
    if (bytes.empty()) return;
    // A reply waits until the one before it has left, so replies never overlap on the line.
    const Nanos start = std::max(time_, deviceLineFree_);
    Nanos at = start;
    for (std::uint8_t b : bytes) {
        at += pace(rate);
        toHost_.push_back({at, b, rate, 0});
    }
    deviceLineFree_ = at;
    seen_.timeline.push_back({TimelineEvent::Kind::reply, start, at, rate, textOf(bytes)});
}

void Receiver::sendFromModule(std::span<const std::uint8_t> bytes, unsigned rate) {
    if (passingThrough_) send(bytes, rate);  // in command mode the bridge does not forward
}

void Receiver::receiveFromHost(const TimedByte& byte) {
    seen_.received.push_back(byte.byte);
    if (released_) ++seen_.bytesAfterRelease;
    if (!config_.bridgePresent) return;
    if (passingThrough_) {
        // A garbled byte carries rate 0, so it matches no real module rate and counts as noise.
        if (!module_->listening() || byte.rate != module_->rate()) {
            ++seen_.noiseBytes;
            return module_->lineNoise();
        }
        return module_->receive(byte.byte);
    }
    // One bad byte spoils the command gathered so far; whatever follows is read as the start of a
    // new one.
    if (bridgeSwitching_ || byte.rate != bridgeRate_) {  // not understood at this rate
        ++seen_.noiseBytes;
        commandLine_.clear();
        return;
    }
    if (byte.byte == '\n') {
        std::string command = commandLine_;
        commandLine_.clear();
        // A command may end in "\n" or "\r\n". An empty line is passed on too and is recorded as
        // an unknown command.
        if (!command.empty() && command.back() == '\r') command.pop_back();
        return bridgeCommand(command);
    }
    if (commandLine_.size() < kLongestCommand) commandLine_ += static_cast<char>(byte.byte);
}

// The rate is fixed when the command is handled, but pass-through is checked when the answer is
// due, so &D drops an answer still pending.
void Receiver::bridgeReply(const std::string& text) {
    const unsigned rate = bridgeRate_;
    after(config_.bridgeAnswerDelay, [this, text, rate] {
        if (!passingThrough_) send({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, rate);
    });
}

void Receiver::switchBridgeRate(unsigned rate) {
    bridgeSwitching_ = true;
    after(config_.bridgeRateLatency, [this, rate] {
        bridgeRate_ = rate;
        bridgeSwitching_ = false;
        seen_.events.push_back("bridge at " + std::to_string(rate));
    });
}

void Receiver::bridgeCommand(const std::string& command) {
    seen_.events.push_back(command);
    if (command == "&A") {
        ++seen_.probes;
        return bridgeReply(hexText(std::span(&config_.probeAnswer, 1)));
    }
    if (command == "&B") {
        if (!config_.answerVersion) return;
        auto record = config_.versionRecord;
        // The first &B after a start or power cycle gets the plain record; every later one gets
        // the re-read settings.
        const bool reread = versionReads_++ > 0;
        if (reread) record[BridgeVersion::kConfirmByte] = config_.legacyRereadByte17;
        if (reread && config_.rereadDiffers) record[0] ^= 1;
        std::string text = hexText(record);
        if (config_.nonHexVersionReply) text[1] = 'G';
        // The clamp keeps a negative or too large setting within the text. Two characters stand
        // for one byte, so 20 characters keep ten bytes.
        text.resize(static_cast<std::size_t>(std::clamp(reread ? config_.rereadCharacters : config_.versionReplyCharacters, 0,
                                                        static_cast<int>(text.size()))));
        return bridgeReply(text);
    }
    if (command == "&C01" || command == "&C33" || command == "&C67") {
        // In this model only a legacy bridge changes its rate on command; any other records a
        // violation and stays where it is.
        if (!legacy()) return seen_.violations.push_back("rate command to a bridge that has none");
        return switchBridgeRate(command == "&C01" ? 250000 : command == "&C33" ? 9600 : 4800);
    }
    if (command == "&D") {
        passingThrough_ = true;
        released_ = false;
        return;
    }
    seen_.violations.push_back("unknown bridge command " + command);
}

// Does not advance the receiver, so call advanceTo(now) first or due replies may be missed. One
// hostRate is applied to the whole batch, so take the bytes before changing the rate.
std::vector<std::uint8_t> takeDueBytesToHost(Receiver& receiver, Nanos now, unsigned hostRate) {
    std::vector<std::uint8_t> due;
    auto& queue = receiver.toHost();
    while (!queue.empty() && queue.front().at <= now) {
        const TimedByte byte = queue.front();
        queue.pop_front();
        due.push_back(byte.rate == hostRate ? byte.byte : Receiver::garbled(byte.byte));
    }
    return due;
}

}  // namespace quillmate::sim
