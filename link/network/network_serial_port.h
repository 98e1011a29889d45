#pragma once
// A serial port on another machine, reached through an RFC 2217 server such as ser2net:
// every operation of a local port, over TCP. Rate changes and purges travel in order with
// the data, and the port waits for the server's reply to each before it returns, so the
// session's pauses are timed from when the far end acted. Waits sleep on the socket and wake
// the moment bytes arrive; a closed connection is a line gone.
#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/port/byte_queue.h"
#include "link/port/clock.h"
#include "link/network/network_address.h"
#include "link/network/rfc2217_codec.h"
#include "link/port/system_port.h"
#include "link/network/tcp_connection.h"

namespace quillmate {

class NetworkSerialPort final : public SystemPort {
public:
    static constexpr std::uint32_t kConnectTimeoutMs = 5000;
    static constexpr std::uint32_t kNegotiationTimeoutMs = 2000;
    // How long a command waits for the server's reply, beyond the round trip.
    static constexpr std::uint32_t kReplyTimeoutMs = 1000;
    // As the local ports: once this much is unread, the port stops reading the socket and a
    // flood stays with the peer.
    static constexpr std::size_t kReceiveQueueLimit = 65536;
    // A round trip above this is worth telling the user about.
    static constexpr std::uint32_t kNotableRoundTripMs = 50;

    using Connector = std::function<std::unique_ptr<TcpConnection>(const NetworkAddress& address,
                                                                    std::uint32_t timeoutMs, std::string& problem)>;

    // declaredSimulated: the address leads to a simulated receiver (a stand-in build may
    // write firmware there). quitAsked, when given, ends an open that is still reaching the
    // server.
    NetworkSerialPort(NetworkAddress address, bool declaredSimulated, std::function<bool()> quitAsked = {});
    // The same over another way to the server and another clock: a test's scripted server in
    // virtual time.
    NetworkSerialPort(NetworkAddress address, bool declaredSimulated, Clock& clock, Connector connect);

    int open(int index, int receiveQueueSize, int transmitQueueSize) override;
    int close() override;
    int setBaud(unsigned rate) override;
    int setWriteNoWait(int on) override;
    int write(const std::uint8_t* bytes, int count) override;
    int read(std::uint8_t* buffer, int largestCount) override;
    int bytesWaiting() override;
    int clearReceive() override;
    int discardOutput() override;
    void waitForInput(std::uint32_t ms) override;
    void idle(std::uint32_t ms) override;
    bool lineGone() const override { return gone_; }
    bool reachesSimulatedReceiver() const override { return connection_ && declaredSimulated_; }
    std::string boundAddress() const override { return address_.text(); }
    bool reachesOverNetwork() const override { return true; }
    std::uint32_t roundTripMs() const override { return roundTripMs_; }
    std::string takeNotice() override;

    std::string devicePath() const override { return address_.text(); }
    std::string openProblem() const override { return problem_; }

private:
    bool isOpen() const { return static_cast<bool>(connection_); }
    // Why the open failed, or empty when the server took the session.
    std::string negotiate();
    std::string openFailure(const std::string& reason);
    // Moves what the server sent into the receive queue (while it has room) and what is
    // queued to the server.
    void exchange();
    void markGone() { gone_ = true; }
    // Sleeps on the connection until ms pass, returning early when returnOnData and more
    // bytes are waiting than before.
    void waitUntil(std::uint32_t ms, bool returnOnData);
    // Waits until the server has answered `wanted` commands of this kind, the connection ends,
    // a quit (whileOpening) or the time passes.
    bool awaitReplies(std::uint8_t command, std::uint32_t wanted, std::uint32_t timeoutMs, bool whileOpening);
    // Sends what is queued, with a command that was just queued last, and waits, bounded,
    // for its reply. A server that let one pass unanswered is not waited for again (it is
    // named once); its reply still counts when it comes.
    void confirm(std::uint8_t command, std::uint32_t wanted);
    void noteRoundTrip(std::uint32_t ms);
    void sleepOnConnection(std::uint32_t ms);

    NetworkAddress address_;
    bool declaredSimulated_;
    std::function<bool()> quitAsked_;
    SteadyClock steadyClock_;
    Clock* clock_;
    Connector connect_;
    std::unique_ptr<TcpConnection> connection_;
    rfc2217::ServerReader reader_;
    rfc2217::OutgoingFraming framing_;
    std::string problem_;
    bool gone_ = false;
    bool established_ = false;  // the server took the session with 8-bit transfer
    int writeNoWait_ = 0;
    ByteQueue rxQueue_;
    std::vector<std::uint8_t> txQueue_;  // telnet bytes not yet taken by the connection
    unsigned lastRate_ = 0;
    std::uint32_t rateRequests_ = 0, purgeRequests_ = 0;
    std::uint32_t roundTripMs_ = 0;
    std::bitset<rfc2217::kPurgeData + 1> unanswered_;  // commands the server let pass
    bool roundTripNamed_ = false;
    std::vector<std::string> notices_;
};

// The port at address; a stand-in build may write there when QUILLMATE_SIMULATED_PORTS
// declares it (on the loopback network only).
// quitAsked, when given, ends an open that is still reaching the server.
std::unique_ptr<SystemPort> makeNetworkPort(const NetworkAddress& address, std::function<bool()> quitAsked = {});

}  // namespace quillmate
