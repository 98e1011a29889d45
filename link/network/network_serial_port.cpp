#include "link/network/network_serial_port.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "link/discovery/simulated_ports.h"

namespace quillmate {
namespace {

constexpr std::size_t kLongestQuotedReply = 80;
// Each new round trip counts at once when longer, and by an eighth when shorter: a link that
// was slow once may be slow again.
constexpr std::uint32_t kRoundTripSmoothing = 8;

NetworkSerialPort::Connector connectBySockets(std::function<bool()> quitAsked) {
    return [quitAsked = std::move(quitAsked)](const NetworkAddress& address, std::uint32_t timeoutMs, std::string& problem) {
        return connectTcp(address.host, address.port, timeoutMs, problem, quitAsked);
    };
}

// Milliseconds from start on a wrapping tick count.
class Stopwatch {
public:
    explicit Stopwatch(Clock& clock) : clock_(clock), start_(clock.tickCount()) {}
    std::uint32_t elapsed() const { return clock_.tickCount() - start_; }
    std::uint32_t left(std::uint32_t total) const { return elapsed() >= total ? 0 : total - elapsed(); }

private:
    Clock& clock_;
    std::uint32_t start_;
};

// What the server said in plain text before it let go, for the open's reason.
std::string quotedText(const ByteQueue& received) {
    std::string text;
    for (std::size_t i = 0; i < received.size() && text.size() < kLongestQuotedReply; ++i) {
        const char c = static_cast<char>(received.data()[i]);
        if (c >= ' ' && c <= '~') text += c;
        else if (!text.empty() && text.back() != ' ') text += ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? text : ": it said \"" + text + "\"";
}

std::string unansweredNotice(const NetworkAddress& address, std::uint8_t command, std::uint32_t waitedMs) {
    const std::string server = "The server at " + address.text();
    const std::string waited = " within " + std::to_string(waitedMs) + " ms";
    if (command == rfc2217::kSetBaudrate)
        return server + " did not confirm a rate change" + waited +
               ": the pauses after rate changes are timed from when they were sent, and may be shorter at the receiver.";
    return server + " did not confirm that it discarded the unsent output" + waited + ".";
}

}  // namespace

NetworkSerialPort::NetworkSerialPort(NetworkAddress address, bool declaredSimulated, std::function<bool()> quitAsked)
    : address_(std::move(address)),
      declaredSimulated_(declaredSimulated),
      quitAsked_(quitAsked),
      clock_(&steadyClock_),
      connect_(connectBySockets(std::move(quitAsked))) {}

NetworkSerialPort::NetworkSerialPort(NetworkAddress address, bool declaredSimulated, Clock& clock, Connector connect)
    : address_(std::move(address)), declaredSimulated_(declaredSimulated), clock_(&clock), connect_(std::move(connect)) {}

// The port is its address: the index is not looked at.
int NetworkSerialPort::open(int, int, int) {
    if (isOpen()) return kCannotOpen;
    problem_.clear();
    gone_ = false;
    established_ = false;
    rxQueue_.clear();
    txQueue_.clear();
    reader_ = {};
    framing_ = {};
    lastRate_ = 0;
    rateRequests_ = purgeRequests_ = 0;
    roundTripMs_ = 0;
    unanswered_.reset();
    roundTripNamed_ = false;
    notices_.clear();
    connection_ = connect_(address_, kConnectTimeoutMs, problem_);
    if (!connection_) {
        problem_ = address_.text() + ": " + problem_;
        return kCannotOpen;
    }
    if (const std::string reason = negotiate(); !reason.empty()) {
        problem_ = openFailure(reason);
        connection_.reset();
        gone_ = false;
        return kCannotOpen;
    }
    established_ = true;
    return 0;
}

std::string NetworkSerialPort::negotiate() {
    const std::string gone = "the server closed the connection (it serves one client at a time: is another one connected?)";
    const std::string stopped = connectProblem(ConnectFailure::stopped, address_.host, address_.port, 0);
    txQueue_ = rfc2217::greeting();
    const Stopwatch negotiation(*clock_);
    const auto settled = [&] {
        return (reader_.comPortAgreed() && reader_.binaryAgreed()) || reader_.comPortRefused() ||
               reader_.binaryRefused() || gone_;
    };
    exchange();
    while (!settled() && negotiation.left(kNegotiationTimeoutMs) > 0) {
        if (quitAsked_ && quitAsked_()) return stopped;
        sleepOnConnection(std::min(negotiation.left(kNegotiationTimeoutMs), kQuitCheckMs));
        exchange();
    }
    if (gone_) return gone;
    if (!reader_.comPortAgreed() || reader_.comPortRefused())
        return "the server does not speak RFC 2217 (no COM-PORT-OPTION); serve the port with telnet(rfc2217), for "
               "example ser2net";
    if (!reader_.binaryAgreed())
        return "the server does not agree to 8-bit transfer both ways (telnet BINARY), so image bytes could be "
               "altered on the way; serve the port with telnet(rfc2217), for example ser2net";
    // The line's settings; the server's reply to the first gives the round trip. The
    // negotiation's time is the fallback: the server may have spoken first, so it is no more
    // than a floor.
    const std::uint32_t negotiated = negotiation.elapsed();
    rfc2217::appendLineSettings(txQueue_);
    const Stopwatch settings(*clock_);
    const bool answered = awaitReplies(rfc2217::kSetDataSize, 1, kReplyTimeoutMs + negotiated, true);
    if (gone_) return gone;
    if (quitAsked_ && quitAsked_()) return stopped;
    noteRoundTrip(answered ? settings.elapsed() : negotiated);
    return {};
}

std::string NetworkSerialPort::openFailure(const std::string& reason) {
    return address_.text() + ": " + reason + (gone_ ? quotedText(rxQueue_) : std::string());
}

int NetworkSerialPort::close() {
    if (!isOpen()) return kNotOpen;
    if (!gone_) {
        // The last rate once more: its reply says the server has handed on everything sent
        // before it. Then the end of the stream, so the server sees a close, not a break.
        if (lastRate_ != 0) {
            rfc2217::appendSetBaudrate(txQueue_, lastRate_);
            confirm(rfc2217::kSetBaudrate, ++rateRequests_);
        } else {
            exchange();
        }
        connection_->shutdownSending();
    }
    connection_.reset();
    txQueue_.clear();
    rxQueue_.clear();
    return 1;
}

int NetworkSerialPort::setBaud(unsigned rate) {
    if (!isOpen()) return kNotOpen;
    lastRate_ = rate;
    rfc2217::appendSetBaudrate(txQueue_, rate);
    confirm(rfc2217::kSetBaudrate, ++rateRequests_);
    return 1;
}

int NetworkSerialPort::setWriteNoWait(int on) {
    writeNoWait_ = on;
    return on;
}

int NetworkSerialPort::write(const std::uint8_t* bytes, int count) {
    if (!isOpen()) return kNotOpen;
    if (!bytes || count <= 0) return kNothingToWrite;
    if (gone_) return kRefused;
    rfc2217::appendData(txQueue_, std::span(bytes, static_cast<std::size_t>(count)));
    exchange();
    if (writeNoWait_) return 1;
    while (!txQueue_.empty() && !gone_) {
        connection_->wait(50, rxQueue_.size() < kReceiveQueueLimit, true);
        exchange();
    }
    return gone_ ? 0 : count;
}

int NetworkSerialPort::read(std::uint8_t* buffer, int largestCount) {
    if (!isOpen()) return kNotOpen;
    exchange();
    if (!buffer || largestCount <= 0) return 0;
    return static_cast<int>(rxQueue_.take(buffer, static_cast<std::size_t>(largestCount)));
}

int NetworkSerialPort::bytesWaiting() {
    if (!isOpen()) return kNotOpen;
    exchange();
    return gone_ ? 0 : static_cast<int>(rxQueue_.size());
}

int NetworkSerialPort::clearReceive() {
    if (!isOpen()) return kNotOpen;
    exchange();
    rxQueue_.clear();
    rfc2217::appendCommand(txQueue_, rfc2217::kPurgeData, std::span(&rfc2217::kPurgeReceived, 1));
    ++purgeRequests_;
    exchange();
    return 0;
}

int NetworkSerialPort::discardOutput() {
    if (!isOpen()) return kNotOpen;
    // What the connection has not taken is dropped here, but for the rest of a unit it took
    // in part: a lone half of a doubled 255 would make the purge that follows data for the
    // device. The server drops what it holds and says so.
    txQueue_.resize(framing_.toBoundary(txQueue_));
    rfc2217::appendCommand(txQueue_, rfc2217::kPurgeData, std::span(&rfc2217::kPurgeToSend, 1));
    confirm(rfc2217::kPurgeData, ++purgeRequests_);
    return 0;
}

void NetworkSerialPort::confirm(std::uint8_t command, std::uint32_t wanted) {
    if (gone_ || unanswered_.test(command)) return exchange();
    const Stopwatch sent(*clock_);
    const std::uint32_t timeoutMs = kReplyTimeoutMs + roundTripMs_;
    if (awaitReplies(command, wanted, timeoutMs, false)) {
        noteRoundTrip(sent.elapsed());
    } else if (!gone_) {
        unanswered_.set(command);
        notices_.push_back(unansweredNotice(address_, command, timeoutMs));
    }
}

bool NetworkSerialPort::awaitReplies(std::uint8_t command, std::uint32_t wanted, std::uint32_t timeoutMs,
                                     bool whileOpening) {
    const Stopwatch waited(*clock_);
    exchange();
    while (reader_.replies(command) < wanted && !gone_) {
        const std::uint32_t left = waited.left(timeoutMs);
        if (left == 0 || (whileOpening && quitAsked_ && quitAsked_())) return false;
        sleepOnConnection(whileOpening ? std::min(left, kQuitCheckMs) : left);
        exchange();
    }
    return reader_.replies(command) >= wanted;
}

void NetworkSerialPort::noteRoundTrip(std::uint32_t ms) {
    roundTripMs_ = std::max(ms, (roundTripMs_ * (kRoundTripSmoothing - 1) + ms) / kRoundTripSmoothing);
    if (roundTripMs_ <= kNotableRoundTripMs || roundTripNamed_) return;
    roundTripNamed_ = true;
    notices_.push_back("The server at " + address_.text() + " answers in " + std::to_string(roundTripMs_) +
                       " ms there and back: each wait for the receiver's reply allows that much longer.");
}

std::string NetworkSerialPort::takeNotice() {
    if (notices_.empty()) return {};
    std::string notice = std::move(notices_.front());
    notices_.erase(notices_.begin());
    return notice;
}

void NetworkSerialPort::waitForInput(std::uint32_t ms) { waitUntil(ms, true); }

void NetworkSerialPort::idle(std::uint32_t ms) { waitUntil(ms, false); }

void NetworkSerialPort::sleepOnConnection(std::uint32_t ms) {
    connection_->wait(ms, rxQueue_.size() < kReceiveQueueLimit, !txQueue_.empty());
}

void NetworkSerialPort::waitUntil(std::uint32_t ms, bool returnOnData) {
    if (!isOpen() || gone_) {
        // No connection to sleep on (a socket that hung up would wake a wait at once).
        if (clock_ == &steadyClock_) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        else if (connection_) connection_->wait(ms, false, false);  // a test's connection moves its clock
        return;
    }
    const Stopwatch waited(*clock_);
    const std::size_t before = rxQueue_.size();
    exchange();
    while (!gone_ && !(returnOnData && rxQueue_.size() > before)) {
        const std::uint32_t left = waited.left(ms);
        if (left == 0) return;
        sleepOnConnection(left);
        exchange();
    }
}

void NetworkSerialPort::exchange() {
    if (!isOpen() || gone_) return;
    while (!txQueue_.empty()) {
        const long sent = connection_->send(txQueue_);
        if (sent < 0) return markGone();
        if (sent == 0) break;
        framing_.pass(std::span(txQueue_.data(), static_cast<std::size_t>(sent)));
        txQueue_.erase(txQueue_.begin(), txQueue_.begin() + sent);
    }
    std::uint8_t chunk[4096];
    std::vector<std::uint8_t> data, reply;
    // Data is never more than the bytes it came in, so reading no more than the room left
    // keeps the queue within its bound; a full queue leaves the rest with the peer.
    for (std::size_t room; (room = kReceiveQueueLimit - std::min(kReceiveQueueLimit, rxQueue_.size() + data.size())) > 0;) {
        const long got = connection_->receive(std::span(chunk, std::min(sizeof chunk, room)));
        if (got < 0) {
            markGone();
            break;
        }
        if (got == 0) break;
        reader_.read(std::span(chunk, static_cast<std::size_t>(got)), data, reply);
    }
    rxQueue_.append(data);
    // Without 8-bit transfer a CR may gain or lose a NUL on the way: nothing more may go out.
    if (established_ && !reader_.binaryAgreed()) markGone();
    if (!reply.empty() && !gone_) {
        txQueue_.insert(txQueue_.end(), reply.begin(), reply.end());
        if (const long sent = connection_->send(txQueue_); sent > 0) {
            framing_.pass(std::span(txQueue_.data(), static_cast<std::size_t>(sent)));
            txQueue_.erase(txQueue_.begin(), txQueue_.begin() + sent);
        }
    }
}

std::unique_ptr<SystemPort> makeNetworkPort(const NetworkAddress& address, std::function<bool()> quitAsked) {
    return std::make_unique<NetworkSerialPort>(address, leadsToSimulatedReceiver(address.text()), std::move(quitAsked));
}

}  // namespace quillmate
