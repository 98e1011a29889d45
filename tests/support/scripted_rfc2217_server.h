#pragma once
// An RFC 2217 server played behind the TcpConnection seam in virtual time: it reads what the
// network port sends as a server would (telnet framing, COM-PORT-OPTION commands), applies
// each command in order at its moment, answers as its script says and records what reached
// the device's side: the data stream and each rate with the moment it was applied. A
// simulated receiver attached on the device's side gets the data and the rates after the way
// there, and its bytes come back after the way back, as the server's line heard them.
#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "link/network/rfc2217_codec.h"
#include "link/network/tcp_connection.h"
#include "sim/receiver.h"
#include "sim/virtual_clock.h"

namespace quillmate::testing {

class ScriptedRfc2217Server {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Script {
        Bytes greeting;             // what the server says as the connection opens
        std::uint32_t oneWayMs = 0;  // each way, bytes and replies alike
        bool confirms = true;        // answers every command but SET-CONTROL
        std::uint32_t lateRate = 0;  // this rate is applied (and confirmed) lateByMs after it arrives
        std::uint32_t lateByMs = 0;
        bool closesAfterGreeting = false;
        std::uint32_t dropsAfterMs = 0;  // the connection breaks this long after it opened (0: never)
        std::uint32_t floodBytesPerMs = 0;  // data sent without pause from the open on
    };
    // What a server that takes everything says first (as ser2net does).
    static Bytes agreeingGreeting() {
        using namespace rfc2217;
        return {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead,
                kIac, kDo, kComPortOption};
    }

    ScriptedRfc2217Server(sim::VirtualClock& clock, Script played) : clock_(clock), script(std::move(played)) {}

    // What the port's connector returns.
    std::unique_ptr<TcpConnection> connect() {
        opened_ = clock_.now();
        deliver(0, script.greeting);
        if (script.closesAfterGreeting) closeAt_ = opened_ + ms(script.oneWayMs + 1);
        if (script.dropsAfterMs) closeAt_ = opened_ + ms(script.dropsAfterMs);
        return std::make_unique<Connection>(*this);
    }

    // Plays this receiver on the device's side of the server from now on.
    void attach(sim::Receiver& receiver) { receiver_ = &receiver; }

    // How many bytes the connection takes from now on before it takes none (a full socket).
    std::size_t takeLimit = std::numeric_limits<std::size_t>::max();

    Bytes data;                                        // data bytes, as the device gets them
    std::vector<std::pair<sim::Nanos, std::uint32_t>> rates;  // applied, in order
    std::vector<std::uint8_t> purges;                  // PURGE-DATA values, in order
    std::size_t strayCommands = 0;                     // telnet commands that are no part of the session
    std::size_t floodDelivered = 0;

    static sim::Nanos ms(std::uint64_t n) { return static_cast<sim::Nanos>(n) * sim::kNanosPerMs; }

private:
    class Connection final : public TcpConnection {
    public:
        explicit Connection(ScriptedRfc2217Server& server) : server_(server) {}
        long send(std::span<const std::uint8_t> bytes) override { return server_.take(bytes); }
        long receive(std::span<std::uint8_t> buffer) override { return server_.give(buffer); }
        void wait(std::uint32_t ms, bool wantReceive, bool wantSend) override { server_.sleep(ms, wantReceive, wantSend); }
        void shutdownSending() override { server_.shutDownAt = server_.clock_.now(); }

    private:
        ScriptedRfc2217Server& server_;
    };

public:
    sim::Nanos shutDownAt = -1;  // when the client ended its stream; -1: never

private:
    struct Timed {
        sim::Nanos at;
        std::uint8_t byte;
    };

    // Bytes to the client, leaving the server `after` from now.
    void deliver(sim::Nanos leaving, const Bytes& bytes) {
        const sim::Nanos at = std::max(clock_.now(), leaving) + ms(script.oneWayMs);
        for (auto b : bytes) toClient_.push_back({at, b});
        std::stable_sort(toClient_.begin(), toClient_.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    }

    bool closed() const { return closeAt_ && clock_.now() >= closeAt_; }

    long take(std::span<const std::uint8_t> bytes) {
        if (script.dropsAfterMs && closed()) return -1;
        const std::size_t n = std::min(bytes.size(), takeLimit);
        if (takeLimit != std::numeric_limits<std::size_t>::max()) takeLimit -= n;
        const sim::Nanos arrives = clock_.now() + ms(script.oneWayMs);
        for (std::size_t i = 0; i < n; ++i) parse(bytes[i], arrives);
        passDataOn(arrives);
        return static_cast<long>(n);
    }

    // The server's own reading of the stream, as telnet frames it.
    void parse(std::uint8_t byte, sim::Nanos arrives) {
        using namespace rfc2217;
        switch (state_) {
        case State::data:
            if (byte == kIac) state_ = State::iac;
            else data.push_back(byte);
            return;
        case State::iac:
            if (byte == kIac) {
                data.push_back(byte);
                state_ = State::data;
            } else if (byte == kSb) {
                sub_.clear();
                state_ = State::sub;
            } else if (byte >= kWill && byte <= kDont) {
                state_ = State::option;
            } else {
                ++strayCommands;
                state_ = State::data;
            }
            return;
        case State::option: state_ = State::data; return;
        case State::sub:
            if (byte == kIac) state_ = State::subIac;
            else sub_.push_back(byte);
            return;
        case State::subIac:
            if (byte == kSe) {
                state_ = State::data;
                command(arrives);
            } else {
                sub_.push_back(byte);
                state_ = State::sub;
            }
            return;
        }
    }

    void command(sim::Nanos arrives) {
        using namespace rfc2217;
        if (sub_.size() < 2 || sub_[0] != kComPortOption) {
            ++strayCommands;
            return;
        }
        const std::uint8_t what = sub_[1];
        sim::Nanos applied = std::max(arrives, lastApplied_);  // commands are handled in order
        passDataOn(arrives);
        if (what == kSetBaudrate && sub_.size() == 6) {
            const std::uint32_t rate = (std::uint32_t{sub_[2]} << 24) | (sub_[3] << 16) | (sub_[4] << 8) | sub_[5];
            if (rate == script.lateRate) applied += ms(script.lateByMs);
            rates.emplace_back(applied, rate);
            if (receiver_) receiver_->hostRateChanged(applied, rate);
        } else if (what == kPurgeData && sub_.size() == 3) {
            purges.push_back(sub_[2]);
            if (receiver_) purgeDevice(applied, sub_[2]);
        } else if (what < kSetBaudrate || what > kPurgeData) {
            ++strayCommands;
        }
        lastApplied_ = applied;
        if (!script.confirms || what == kSetControl) return;
        Bytes reply = {kIac, kSb, kComPortOption, static_cast<std::uint8_t>(what + kServerOffset)};
        reply.insert(reply.end(), sub_.begin() + 2, sub_.end());
        reply.insert(reply.end(), {kIac, kSe});
        deliver(applied, reply);
    }

    long give(std::span<std::uint8_t> buffer) {
        if (receiver_ && !closed()) takeFromReceiver(clock_.now() - ms(script.oneWayMs));
        std::size_t n = 0;
        while (n < buffer.size() && !toClient_.empty() && toClient_.front().at <= clock_.now()) {
            buffer[n++] = toClient_.front().byte;
            toClient_.pop_front();
        }
        if (script.floodBytesPerMs > 0) {
            const auto due = static_cast<std::size_t>((clock_.now() - opened_) / ms(1)) * script.floodBytesPerMs;
            while (n < buffer.size() && floodDelivered < due) {
                buffer[n++] = 'x';
                ++floodDelivered;
            }
        }
        if (n == 0 && closed()) return -1;
        return static_cast<long>(n);
    }

    // Virtual time moves on to the next byte for the client, or to the end of the wait.
    void sleep(std::uint32_t waitMs, bool wantReceive, bool wantSend) {
        sim::Nanos until = clock_.now() + ms(waitMs);
        if (wantSend && takeLimit > 0) return;
        if (wantReceive) {
            if (!toClient_.empty()) until = std::min(until, toClient_.front().at);
            if (script.floodBytesPerMs > 0) until = std::min(until, clock_.now() + ms(1));
            if (closeAt_) until = std::min(until, std::max(clock_.now(), closeAt_));
            if (receiver_ && !closed()) until = std::min(until, nextFromReceiver(until));
        }
        clock_.advanceTo(until);
    }

    // The attached receiver's side. Inputs reach it no earlier than now plus the way there,
    // so it is never run past a moment an input could still arrive at.
    void passDataOn(sim::Nanos arrives) {
        if (!receiver_ || handedOn_ == data.size()) return;
        receiver_->hostWrite(arrives, std::span(data).subspan(handedOn_), rateAt(arrives));
        handedOn_ = data.size();
        receiverTime_ = std::max(receiverTime_, arrives);
    }
    void runReceiverTo(sim::Nanos t) {
        if (t <= receiverTime_) return;
        receiver_->advanceTo(t);
        receiverTime_ = t;
    }
    unsigned rateAt(sim::Nanos t) const {
        unsigned rate = 0;
        for (const auto& [applied, r] : rates)
            if (applied <= t) rate = r;
        return rate;
    }
    // The receiver's bytes that reached the server's line by `serverTime` leave for the client.
    void takeFromReceiver(sim::Nanos serverTime) {
        runReceiverTo(serverTime);
        auto& queue = receiver_->toHost();
        if (queue.empty() || queue.front().at > serverTime) return;
        while (!queue.empty() && queue.front().at <= serverTime) {
            const sim::TimedByte byte = queue.front();
            queue.pop_front();
            const bool heard = byte.rate == rateAt(byte.at);
            const std::uint8_t value = heard ? byte.byte : sim::Receiver::garbled(byte.byte);
            const sim::Nanos at = byte.at + ms(script.oneWayMs);
            toClient_.push_back({at, value});
            if (value == rfc2217::kIac) toClient_.push_back({at, value});  // telnet doubles it
        }
        std::stable_sort(toClient_.begin(), toClient_.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    }
    // When the receiver's next byte reaches the client, or `until` if none does by then.
    sim::Nanos nextFromReceiver(sim::Nanos until) {
        const sim::Nanos way = ms(script.oneWayMs);
        for (;;) {
            const auto& queue = receiver_->toHost();
            // Bytes toward the host queue one behind the other: none can come before this one.
            if (!queue.empty()) return std::min(until, queue.front().at + way);
            const sim::Nanos next = receiver_->nextEventTime(receiverTime_);
            if (next == sim::kNever || next > until - way) return until;
            runReceiverTo(next);
        }
    }
    // The server hands on the receiver's bytes as they come: only what is still to go to
    // the device is there to purge.
    void purgeDevice(sim::Nanos applied, std::uint8_t what) {
        if (what == rfc2217::kPurgeReceived) return;
        runReceiverTo(applied);
        receiver_->discardHostBytes(applied);
    }

    enum class State { data, iac, option, sub, subIac };
    sim::VirtualClock& clock_;

public:
    Script script;  // may change as the test goes on

private:
    sim::Nanos opened_ = 0;
    sim::Nanos closeAt_ = 0;
    sim::Nanos lastApplied_ = 0;
    std::deque<Timed> toClient_;
    State state_ = State::data;
    Bytes sub_;
    sim::Receiver* receiver_ = nullptr;
    std::size_t handedOn_ = 0;  // data bytes the receiver has been given
    sim::Nanos receiverTime_ = 0;
};

}  // namespace quillmate::testing
