/*
 * Resolves a host with getaddrinfo and opens TCP connections to its addresses one at a time. Each
 * attempt makes a non-blocking socket, waits for it under a deadline and an optional quit check,
 * then hands it to a connection object that owns it. Sending and receiving return at once, so a
 * caller sleeps in wait between them. Addresses are indexed unchecked: an index must be below
 * count().
 */
#include "link/network/host_addresses.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "os/linux/unique_fd.h"

namespace quillmate {
namespace {

class PosixTcpConnection final : public TcpConnection {
public:
    explicit PosixTcpConnection(UniqueFd socket) : socket_(std::move(socket)) {}

    long send(std::span<const std::uint8_t> bytes) override {
        // The socket may take only part of bytes; the caller keeps the rest. 0 means nothing could
        // go out for now, -1 that the connection failed. Without MSG_NOSIGNAL, sending to a peer
        // that has closed would raise SIGPIPE, which by default ends the program.
        const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) return static_cast<long>(sent);
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    }
    long receive(std::span<std::uint8_t> buffer) override {
        // buffer must have room for at least one byte: an empty one also makes recv return 0,
        // which is read below as the end of the connection.
        const ssize_t got = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got > 0) return static_cast<long>(got);
        if (got == 0) return -1;  // the server closed it
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    }
    void wait(std::uint32_t ms, bool wantReceive, bool wantSend) override {
        // With neither, only a hang-up or an error ends the sleep early.
        pollfd ready{socket_.get(), static_cast<short>((wantReceive ? POLLIN : 0) | (wantSend ? POLLOUT : 0)), 0};
        ::poll(&ready, 1, static_cast<int>(ms));
    }
    // Closes only the outgoing half: the server sees the end of the stream after the bytes already
    // sent, and receive still works.
    void shutdownSending() override { ::shutdown(socket_.get(), SHUT_WR); }

private:
    UniqueFd socket_;
};

// Connects one resolved address within the time left; an errno value (ECANCELED once quitAsked
// says so), 0 when connected.
int connectWithin(int socket, const addrinfo& address, std::chrono::steady_clock::time_point deadline,
                  const std::function<bool()>& quitAsked) {
    if (::connect(socket, address.ai_addr, address.ai_addrlen) == 0) return 0;
    // EINPROGRESS is the normal answer of a non-blocking socket; anything else is a failure known
    // at once.
    if (errno != EINPROGRESS) return errno;
    for (;;) {
        if (quitAsked && quitAsked()) return ECANCELED;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        // With a quit check the wait is cut into slices of at most kQuitCheckMs, so a quit is
        // noticed about one slice late at worst; without one, a single poll covers all the time
        // left.
        const long slice = quitAsked ? std::min<long>(left.count(), kQuitCheckMs) : static_cast<long>(left.count());
        pollfd ready{socket, POLLOUT, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(slice));
        // A slice that ran out before the deadline, or a signal, is no answer yet: go round again,
        // which works out the time left anew.
        if ((n < 0 && errno == EINTR) || (n == 0 && slice < left.count())) continue;
        if (n <= 0) return ETIMEDOUT;
        // Writable only means that the attempt has ended; SO_ERROR tells how, with 0 for
        // connected.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
        return error;
    }
}

// getaddrinfo's list, freed once.
class PosixHostAddresses final : public HostAddresses {
public:
    PosixHostAddresses(const std::string& host, std::uint16_t port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type, getaddrinfo would list the same address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // A host that does not resolve leaves both members empty, so count() is 0.
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return;
        list_.reset(found);
        // These pointers lead into the list that list_ owns and are valid only as long as it is.
        for (const addrinfo* address = found; address; address = address->ai_next) addresses_.push_back(address);
    }
    std::size_t count() const override { return addresses_.size(); }
    bool numeric(std::size_t i, std::string& host, std::string& service) const override {
        char text[NI_MAXHOST] = {}, port[NI_MAXSERV] = {};
        if (::getnameinfo(addresses_[i]->ai_addr, addresses_[i]->ai_addrlen, text, sizeof text, port, sizeof port,
                          NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return false;
        host = text;
        service = port;
        return true;
    }
    std::unique_ptr<TcpConnection> connect(std::size_t i, std::chrono::steady_clock::time_point deadline,
                                           const std::function<bool()>& quitAsked, ConnectFailure& failure) override {
        const addrinfo& address = *addresses_[i];
        UniqueFd socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
        // failure is left untouched here, so the reason from an earlier address survives.
        if (!socket) return nullptr;
        const int error = connectWithin(socket.get(), address, deadline, quitAsked);
        if (error != 0) {
            failure = error == ETIMEDOUT      ? ConnectFailure::noAnswer
                      : error == ECONNREFUSED ? ConnectFailure::refused
                      : error == ECANCELED    ? ConnectFailure::stopped
                                              : ConnectFailure::other;
            return nullptr;
        }
        const int on = 1;  // commands and data go out as they are written, not gathered
        ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return std::make_unique<PosixTcpConnection>(std::move(socket));
    }

private:
    struct FreeList {
        void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
    };
    std::unique_ptr<addrinfo, FreeList> list_;
    std::vector<const addrinfo*> addresses_;
};

}  // namespace

// The result is not null on this platform, even for a host that does not resolve, and the problem
// text is left alone.
std::unique_ptr<HostAddresses> resolveHost(const std::string& host, std::uint16_t port, std::string&) {
    return std::make_unique<PosixHostAddresses>(host, port);
}

}  // namespace quillmate
