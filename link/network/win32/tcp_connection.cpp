/*
 * Resolves a host with Winsock and turns one of its addresses into a connected TCP stream that
 * never blocks. resolveHost makes the address list; the list's connect opens a socket, lets
 * connectWithin wait for the handshake until the deadline, and moves the socket into the
 * connection it returns. From then on send and receive return at once, and a caller that got 0 can
 * sleep in wait before trying again. The list and each connection hold their own Winsock use, so
 * either may be destroyed first.
 */
#include "link/network/host_addresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace quillmate {
namespace {

// Winsock is counted: each connection holds it up from before its socket until after it.
class WinsockUse {
public:
    WinsockUse() {
        WSADATA data;
        ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockUse() {
        // A failed WSAStartup added nothing to Winsock's count, so only a successful one is paired
        // with a cleanup.
        if (ok_) WSACleanup();
    }
    WinsockUse(const WinsockUse&) = delete;
    WinsockUse& operator=(const WinsockUse&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

class UniqueSocket {
public:
    explicit UniqueSocket(SOCKET s = INVALID_SOCKET) : socket_(s) {}
    // The source is left at INVALID_SOCKET, so its destructor closes nothing and the handle is
    // closed once, by the new owner.
    UniqueSocket(UniqueSocket&& other) noexcept : socket_(other.socket_) { other.socket_ = INVALID_SOCKET; }
    UniqueSocket& operator=(UniqueSocket&&) = delete;
    UniqueSocket(const UniqueSocket&) = delete;
    ~UniqueSocket() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    SOCKET get() const { return socket_; }
    explicit operator bool() const { return socket_ != INVALID_SOCKET; }

private:
    SOCKET socket_;
};

// Errors that mean "not now": send and receive turn these into 0 and any other into -1, which
// tells the caller the connection is over.
bool wouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS; }

class Win32TcpConnection final : public TcpConnection {
public:
    Win32TcpConnection(std::unique_ptr<WinsockUse> winsock, UniqueSocket socket)
        : winsock_(std::move(winsock)), socket_(std::move(socket)) {}

    long send(std::span<const std::uint8_t> bytes) override {
        // Winsock takes an int length, so one call offers at most 1 MiB: of a 3 MiB span at least
        // 2 MiB remain, and the caller goes on from the count returned.
        const int n = ::send(socket_.get(), reinterpret_cast<const char*>(bytes.data()),
                             static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)), 0);
        if (n >= 0) return n;
        return wouldBlock(WSAGetLastError()) ? 0 : -1;
    }
    long receive(std::span<std::uint8_t> buffer) override {
        const int n = ::recv(socket_.get(), reinterpret_cast<char*>(buffer.data()),
                             static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 20)), 0);
        if (n > 0) return n;
        if (n == 0) return -1;  // the server closed it
        return wouldBlock(WSAGetLastError()) ? 0 : -1;
    }
    void wait(std::uint32_t ms, bool wantReceive, bool wantSend) override {
        if (!wantReceive && !wantSend) {
            Sleep(ms);  // WSAPoll needs an event to wait for
            return;
        }
        WSAPOLLFD ready{};
        ready.fd = socket_.get();
        ready.events = static_cast<SHORT>((wantReceive ? POLLRDNORM : 0) | (wantSend ? POLLWRNORM : 0));
        // The poll's result is not needed: whether data came, the time ran out or the connection
        // broke, the next send or receive tells.
        WSAPoll(&ready, 1, static_cast<INT>(ms));
    }
    void shutdownSending() override { ::shutdown(socket_.get(), SD_SEND); }

private:
    std::unique_ptr<WinsockUse> winsock_;  // outlives the socket
    UniqueSocket socket_;
};

// Connects one resolved address within the time left: 0, or a Winsock error (WSAECANCELLED
// once quitAsked says so). select, not WSAPoll, waits here: WSAPoll does not report a refused
// connection on every Windows.
int connectWithin(SOCKET socket, const addrinfo& address, std::chrono::steady_clock::time_point deadline,
                  const std::function<bool()>& quitAsked) {
    // The socket stays non-blocking after the connect; send and receive rely on this to return 0
    // instead of waiting.
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return 0;
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return error;
    fd_set writable, failed;
    for (;;) {
        if (quitAsked && quitAsked()) return WSAECANCELLED;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return WSAETIMEDOUT;
        // With a quit check the wait is cut into slices: 250 ms left gives slices of about 100,
        // 100 and 50 ms, with quitAsked called before each. Without one, a single select covers
        // all the time left.
        const long slice = quitAsked ? std::min<long>(static_cast<long>(left.count()), kQuitCheckMs)
                                     : static_cast<long>(left.count());
        // select overwrites both sets with its result, so they are filled again on each round.
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        timeval timeout{slice / 1000, (slice % 1000) * 1000};
        const int n = select(0, nullptr, &writable, &failed, &timeout);
        if (n > 0) break;
        if (n < 0 || slice >= left.count()) return WSAETIMEDOUT;
    }
    // Winsock reports a failed connect in the except set and a completed one in the write set,
    // with the reason in SO_ERROR. A failure whose SO_ERROR reads 0 is returned as refused, since
    // 0 would tell the caller it is connected.
    int socketError = 0;
    int length = sizeof socketError;
    getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socketError), &length);
    return FD_ISSET(socket, &failed) && socketError == 0 ? WSAECONNREFUSED : socketError;
}

// getaddrinfo's list, freed once, with Winsock held up while it is looked at.
class Win32HostAddresses final : public HostAddresses {
public:
    Win32HostAddresses(std::unique_ptr<WinsockUse> winsock, const std::string& host, std::uint16_t port)
        : winsock_(std::move(winsock)) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // A name that does not resolve leaves the list empty, so count() is 0; list_ stays null
        // and nothing is freed.
        if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return;
        list_.reset(found);
        for (const addrinfo* address = found; address; address = address->ai_next) addresses_.push_back(address);
    }
    std::size_t count() const override { return addresses_.size(); }
    // i must be below count(), as it is not checked here. On failure host and service keep their
    // old values.
    bool numeric(std::size_t i, std::string& host, std::string& service) const override {
        char text[NI_MAXHOST] = {}, port[NI_MAXSERV] = {};
        if (getnameinfo(addresses_[i]->ai_addr, static_cast<socklen_t>(addresses_[i]->ai_addrlen), text, sizeof text,
                        port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return false;
        host = text;
        service = port;
        return true;
    }
    std::unique_ptr<TcpConnection> connect(std::size_t i, std::chrono::steady_clock::time_point deadline,
                                           const std::function<bool()>& quitAsked, ConnectFailure& failure) override {
        const addrinfo& address = *addresses_[i];
        auto winsock = std::make_unique<WinsockUse>();  // the connection's own, as it may outlive this list
        // Declared after winsock, so on an early return the socket is closed before Winsock is
        // released.
        UniqueSocket socket(::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
        if (!winsock->ok() || !socket) return nullptr;
        const int error = connectWithin(socket.get(), address, deadline, quitAsked);
        if (error != 0) {
            failure = error == WSAETIMEDOUT      ? ConnectFailure::noAnswer
                      : error == WSAECONNREFUSED ? ConnectFailure::refused
                      : error == WSAECANCELLED   ? ConnectFailure::stopped
                                                 : ConnectFailure::other;
            return nullptr;
        }
        const BOOL on = TRUE;  // commands and data go out as they are written, not gathered
        setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        return std::make_unique<Win32TcpConnection>(std::move(winsock), std::move(socket));
    }

private:
    struct FreeList {
        void operator()(addrinfo* list) const { freeaddrinfo(list); }
    };
    std::unique_ptr<WinsockUse> winsock_;  // outlives the list
    std::unique_ptr<addrinfo, FreeList> list_;
    std::vector<const addrinfo*> addresses_;
};

}  // namespace

std::unique_ptr<HostAddresses> resolveHost(const std::string& host, std::uint16_t port, std::string& problem) {
    auto winsock = std::make_unique<WinsockUse>();
    if (!winsock->ok()) {
        problem = "the system's network (Winsock) cannot be used";
        return nullptr;
    }
    // A non-null result does not mean the host was found: problem is set only when Winsock fails
    // to start, and an unresolved host shows as a count() of 0.
    return std::make_unique<Win32HostAddresses>(std::move(winsock), host, port);
}

}  // namespace quillmate
