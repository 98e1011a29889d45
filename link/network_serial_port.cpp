/*
 * Runs a serial port's operations over a TCP connection to an RFC 2217 server. Operations append
 * whole telnet units to txQueue_, and exchange() moves bytes both ways: it sends that queue,
 * decodes what arrived through reader_ and fills rxQueue_. There is no background thread, so bytes
 * move only while a caller is inside one of these methods. A lost connection sets gone_ but keeps
 * connection_, so the port counts as open until close() is called, and open() refuses before that.
 */
#include "link/network_serial_port.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "link/simulated_ports.h"

namespace quillmate {
namespace {

using Steady = std::chrono::steady_clock;

// A passed deadline gives 0, since a negative count cast to unsigned would become a huge wait.
// Fractions are cut, so less than 1 ms left also counts as 0.
std::uint32_t msUntil(Steady::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

}  // namespace

NetworkSerialPort::NetworkSerialPort(NetworkAddress address, bool declaredSimulated)
    : address_(std::move(address)), declaredSimulated_(declaredSimulated) {}

int NetworkSerialPort::open(int index, int, int) {
    // The index is only range-checked; the address given at construction picks the port.
    if (index < 0 || index > 255) return kIndexOutOfRange;
    if (isOpen()) return kCannotOpen;
    problem_.clear();
    gone_ = false;
    rxQueue_.clear();
    txQueue_.clear();
    // A fresh reader, or an agreement from an earlier session would end the negotiation below at
    // once.
    reader_ = {};
    connection_ = connectTcp(address_.host, address_.port, kConnectTimeoutMs, problem_);
    if (!connection_) {
        problem_ = address_.text() + ": " + problem_;
        return kCannotOpen;
    }
    txQueue_ = rfc2217::greeting();
    const auto deadline = Steady::now() + std::chrono::milliseconds(kNegotiationTimeoutMs);
    // Ends on agreement, refusal, a lost connection or the deadline; the sleeps are cut to at most
    // 50 ms.
    while (!reader_.comPortAgreed() && !reader_.comPortRefused() && !gone_ && Steady::now() < deadline) {
        exchange();
        if (!reader_.comPortAgreed()) connection_->wait(std::min<std::uint32_t>(msUntil(deadline), 50), !txQueue_.empty());
    }
    if (!reader_.comPortAgreed()) {
        problem_ = address_.text() + (gone_ ? ": the server closed the connection (it serves one client at a time: is "
                                              "another one connected?)"
                                            : ": the server does not speak RFC 2217 (no COM-PORT-OPTION); serve the "
                                              "port with telnet(rfc2217), for example ser2net");
        // Dropping the connection makes isOpen() false again, so a later open() can retry.
        connection_.reset();
        gone_ = false;
        return kCannotOpen;
    }
    rfc2217::appendLineSettings(txQueue_);
    exchange();
    return 0;
}

// Bytes still queued in either direction are dropped with the connection.
int NetworkSerialPort::close() {
    if (!isOpen()) return kNotOpen;
    connection_.reset();
    txQueue_.clear();
    rxQueue_.clear();
    return 1;
}

int NetworkSerialPort::setBaud(unsigned rate) {
    if (!isOpen()) return kNotOpen;
    // Queued behind data not yet sent, so those bytes reach the server ahead of the rate change.
    rfc2217::appendSetBaudrate(txQueue_, rate);
    exchange();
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
    // Whatever the connection did not take stays in txQueue_ and goes out in later exchange()
    // calls.
    if (writeNoWait_) return 1;
    while (!txQueue_.empty() && !gone_) {
        connection_->wait(50, true);
        exchange();
    }
    // The caller's count, not the bytes on the wire: three bytes of 255 travel as six but return
    // 3.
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
    // Bytes that have already arrived pass through the reader before the queue is cleared, so
    // telnet commands among them still take effect.
    exchange();
    rxQueue_.clear();
    rfc2217::appendCommand(txQueue_, rfc2217::kPurgeData, std::span(&rfc2217::kPurgeReceived, 1));
    exchange();
    return 0;
}

int NetworkSerialPort::discardOutput() {
    if (!isOpen()) return kNotOpen;
    // What the connection has not taken is dropped here; the server drops what it holds.
    txQueue_.clear();
    rfc2217::appendCommand(txQueue_, rfc2217::kPurgeData, std::span(&rfc2217::kPurgeToSend, 1));
    exchange();
    return 0;
}

void NetworkSerialPort::waitForInput(std::uint32_t ms) { waitUntil(ms, true); }

void NetworkSerialPort::idle(std::uint32_t ms) { waitUntil(ms, false); }

void NetworkSerialPort::waitUntil(std::uint32_t ms, bool returnOnData) {
    const auto deadline = Steady::now() + std::chrono::milliseconds(ms);
    if (!isOpen() || gone_) {
        // With no connection to sleep on, the full time still passes, so a caller's pauses keep
        // their length.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // Taken before the first exchange, so bytes that arrive in it count as new. With 10 bytes
    // already unread, the wait ends early only once there are more than 10.
    const std::size_t before = rxQueue_.size();
    exchange();
    while (!gone_ && !(returnOnData && rxQueue_.size() > before)) {
        const std::uint32_t left = msUntil(deadline);
        if (left == 0) return;
        // The wait may end early, so the loop measures the remaining time again on each turn.
        connection_->wait(left, !txQueue_.empty());
        exchange();
    }
}

void NetworkSerialPort::exchange() {
    if (!isOpen() || gone_) return;
    while (!txQueue_.empty()) {
        const long sent = connection_->send(txQueue_);
        if (sent < 0) return markGone();
        // The connection takes no more now; the rest keeps its place at the front of the queue.
        if (sent == 0) break;
        txQueue_.erase(txQueue_.begin(), txQueue_.begin() + sent);
    }
    std::uint8_t chunk[4096];
    std::vector<std::uint8_t> data, reply;
    for (;;) {
        const long got = connection_->receive(chunk);
        if (got < 0) {
            // Bytes received before the loss are still decoded and queued below, and read() can
            // still hand them out.
            markGone();
            break;
        }
        if (got == 0) break;
        reader_.read(std::span(chunk, static_cast<std::size_t>(got)), data, reply);
    }
    rxQueue_.append(data);
    if (!reply.empty()) {
        // Answers go to the end of the queue, never ahead of a partly sent unit, which they would
        // cut in two.
        txQueue_.insert(txQueue_.end(), reply.begin(), reply.end());
        if (const long sent = connection_ ? connection_->send(txQueue_) : -1; sent > 0)
            txQueue_.erase(txQueue_.begin(), txQueue_.begin() + sent);
    }
}

void NetworkSerialPort::markGone() { gone_ = true; }

std::unique_ptr<SystemPort> makeNetworkPort(const NetworkAddress& address) {
    // The declaration is looked up once, here, and holds for the life of the port.
    return std::make_unique<NetworkSerialPort>(address, leadsToSimulatedReceiver(address.text()));
}

}  // namespace quillmate
