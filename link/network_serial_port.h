#pragma once
// A serial port on another machine, reached through an RFC 2217 server such as ser2net:
// every operation of a local port, over TCP. Rate changes and purges travel in order with
// the data, so the session's pauses keep their meaning at the far end. Waits sleep on the
// socket and wake the moment bytes arrive; a closed connection is a line gone.
#include <memory>
#include <string>
#include <vector>

#include "link/byte_queue.h"
#include "link/network_address.h"
#include "link/rfc2217_codec.h"
#include "link/system_port.h"
#include "link/tcp_connection.h"

namespace quillmate {

class NetworkSerialPort final : public SystemPort {
public:
    static constexpr std::uint32_t kConnectTimeoutMs = 5000;
    static constexpr std::uint32_t kNegotiationTimeoutMs = 2000;

    // declaredSimulated: the address leads to a simulated receiver (a stand-in build may
    // write firmware there).
    NetworkSerialPort(NetworkAddress address, bool declaredSimulated);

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
    std::string nameOf(int) const override { return address_.text(); }
    bool reachesOverNetwork() const override { return true; }

    std::string devicePath() const override { return address_.text(); }
    std::string openProblem() const override { return problem_; }

private:
    bool isOpen() const { return static_cast<bool>(connection_); }
    // Moves what the server sent into the receive queue and what is queued to the server.
    void exchange();
    void markGone();
    // Sleeps on the connection until the deadline, returning early when returnOnData and
    // more than before bytes are waiting.
    void waitUntil(std::uint32_t ms, bool returnOnData);

    NetworkAddress address_;
    bool declaredSimulated_;
    std::unique_ptr<TcpConnection> connection_;
    rfc2217::ServerReader reader_;
    std::string problem_;
    bool gone_ = false;
    int writeNoWait_ = 0;
    ByteQueue rxQueue_;
    std::vector<std::uint8_t> txQueue_;  // telnet bytes not yet taken by the connection
};

// The port at address; a stand-in build may write there when QUILLMATE_SIMULATED_PORTS
// declares it (on the loopback network only).
std::unique_ptr<SystemPort> makeNetworkPort(const NetworkAddress& address);

}  // namespace quillmate
