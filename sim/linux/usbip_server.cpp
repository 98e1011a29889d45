/*
 * Offers simulated receivers as USB devices over USB/IP on the loopback address. After listen()
 * has succeeded, serve() accepts connections until stop and gives each its own thread. There a
 * session decodes the host's requests and calls the attached Plugged, which passes bytes and rate
 * changes to its receiver model; bytes the model has due go back through the same session. mutex_
 * guards who holds which device, and the holder's thread alone then moves it. say_ is called from
 * several threads, so it must cope with that.
 */
#include "sim/linux/usbip_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <thread>

#include "sim/receiver.h"
#include "sim/usbip/usbip_session.h"

namespace quillmate::sim {
namespace {

constexpr int kIdleLookMs = 100;  // how often an idle connection looks at the stop request

Nanos steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rounded to milliseconds: 1234567890 ns becomes "1.235 s".
std::string secondsText(Nanos t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(t) / 1e9);
    return text;
}

// Gives texts such as "9600 8N1". One and a half stop bits are held as 15, so that value is
// printed as "1.5".
std::string lineText(const usbip::LineState& line) {
    return std::to_string(line.rate) + " " + std::to_string(line.dataBits) + line.parity +
           (line.stopBits == 15 ? "1.5" : std::to_string(line.stopBits));
}

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a vanished peer into an error return; otherwise SIGPIPE would end the whole program. With
// nothing to send it succeeds without a call.
bool sendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// One receiver as a USB device: its function's requests move its simulated line.
struct UsbipServer::Plugged final : usbip::AttachedDevice {
    // start and say are kept as references, so their owner has to outlive this object.
    Plugged(const Device& device, std::string serial, std::uint32_t devnum, const Nanos& start,
            std::function<void(const std::string&)>& say)
        : function_(usbip::makeUsbSerialFunction(device.family, std::move(serial))),
          receiver(device.config),
          exported{devnum, function_.get()},
          start_(start),
          say_(say) {}

    usbip::UsbSerialFunction& function() override { return *function_; }
    void hostBytes(std::span<const std::uint8_t> bytes) override { receiver.hostWrite(now(), bytes, function_->line().rate); }
    // Every request is told, a repeat too: whether a driver sends a setting only when it
    // changes is something to see.
    void lineSet(const usbip::LineState& line) override {
        const Nanos t = now();
        // The model first catches up to t, so that whatever was due before this request happens at
        // the old rate.
        receiver.advanceTo(t);
        const std::string at = "usbip " + exported.busId() + " at " + secondsText(t) + ": ";
        // Compared with the line last seen, so one request may report a format change, a DTR/RTS
        // change, both or neither.
        const bool format = line.rate != seen_.rate || line.dataBits != seen_.dataBits || line.parity != seen_.parity ||
                            line.stopBits != seen_.stopBits;
        const bool lines = line.dtr != seen_.dtr || line.rts != seen_.rts;
        if (format) say_(at + "line " + lineText(line));
        if (lines) say_(at + "DTR " + (line.dtr ? "on" : "off") + ", RTS " + (line.rts ? "on" : "off"));
        if (!format && !lines)
            say_(at + (function_->lastSetControlLines()
                           ? "control lines again, unchanged: DTR " + std::string(line.dtr ? "on" : "off") + ", RTS " + (line.rts ? "on" : "off")
                           : "line again, unchanged: " + lineText(line)));
        // Only the rate reaches the receiver model; data bits, parity, stop bits and control lines
        // are just reported.
        if (line.rate != seen_.rate) receiver.hostRateChanged(t, line.rate);
        seen_ = line;
    }

    Nanos now() const { return steadyNanos() - start_; }
    // Plugged in (again): the receiver starts afresh, the line as the device starts it.
    void plugIn() {
        const Nanos t = now();
        receiver.advanceTo(t);
        // The first attach finds a fresh model; only later ones need the power cycle to drop what
        // the previous host left behind.
        if (pluggedBefore_) receiver.powerCycle(t);
        pluggedBefore_ = true;
        // The device's own starting line becomes the baseline, so the first request is compared
        // with that and not with the last host's settings.
        seen_ = function_->line();
        receiver.hostRateChanged(t, seen_.rate);
    }

    // Must stay declared before exported, whose initializer takes this pointer: members are
    // initialized in the order of declaration.
    std::unique_ptr<usbip::UsbSerialFunction> function_;
    Receiver receiver;
    usbip::ExportedDevice exported;
    bool attached = false;

private:
    const Nanos& start_;
    std::function<void(const std::string&)>& say_;
    usbip::LineState seen_;
    bool pluggedBefore_ = false;
};

UsbipServer::UsbipServer(std::vector<Device> devices, std::function<void(const std::string&)> say)
    : say_(std::move(say)), start_(steadyNanos()) {
    for (std::size_t k = 0; k < devices.size(); ++k) {
        char serial[32];
        // The first device gets serial QMSIM0001 and device number 2, the next QMSIM0002 and 3.
        std::snprintf(serial, sizeof serial, "QMSIM%04zu", k + 1);
        devices_.push_back(std::make_unique<Plugged>(devices[k], serial, static_cast<std::uint32_t>(k + 2), start_, say_));
    }
}

// Defined here because destroying the Plugged objects needs their complete type, which only this
// source file has.
UsbipServer::~UsbipServer() = default;

bool UsbipServer::listen(std::uint16_t port, std::string& problem) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // a device on offer to this machine only
    socklen_t length = sizeof address;
    // The chain stops at the first failing step, so errno still belongs to that step when the
    // message is built, before the reset closes the socket. getsockname writes the bound port back
    // into address, which gives the real number even when port 0 left the choice to the system.
    if (!listener_ || setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 8) != 0 ||
        getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        problem = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        listener_.reset();
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

// In the order of the devices given to the constructor, so the caller can pair id k with its own
// entry k.
std::vector<std::string> UsbipServer::busIds() const {
    std::vector<std::string> ids;
    for (const auto& device : devices_) ids.push_back(device->exported.busId());
    return ids;
}

void UsbipServer::serve(const std::atomic<bool>& stop) {
    // Each connection's thread is joined once it has ended: a station attaches and detaches
    // all day, and an ended thread keeps its stack until it is joined.
    struct Connection {
        std::thread thread;
        std::atomic<bool> ended{false};
    };
    // A list, because each thread keeps a reference to its Connection, and adding or erasing
    // others must not move it.
    std::list<Connection> connections;
    const auto joinEnded = [&](bool all) {
        for (auto it = connections.begin(); it != connections.end();) {
            if (!all && !it->ended.load()) {
                ++it;
                continue;
            }
            it->thread.join();
            it = connections.erase(it);
        }
    };
    while (!stop.load() && listener_) {
        joinEnded(false);
        pollfd p{listener_.get(), POLLIN, 0};
        // A timeout or an interrupted poll goes back to the stop check, at most about 100 ms
        // later.
        if (poll(&p, 1, kIdleLookMs) <= 0) continue;
        UniqueFd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!socket) continue;
        const int on = 1;
        // Sends small replies at once instead of letting TCP collect them, which would distort the
        // simulated timing.
        setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Connection& connection = connections.emplace_back();
        connection.thread = std::thread([this, &stop, &connection, fd = std::move(socket)]() mutable {
            serveConnection(std::move(fd), stop);
            // The last thing the thread does, so joinEnded(false) never waits for a connection
            // still being served.
            connection.ended.store(true);
        });
    }
    joinEnded(true);
}

void UsbipServer::serveConnection(UniqueFd socket, const std::atomic<bool>& stop) {
    // Built in the order of devices_, so the index the session hands to the callback also selects
    // from devices_.
    std::vector<usbip::ExportedDevice> offered;
    for (const auto& device : devices_) offered.push_back(device->exported);
    Plugged* device = nullptr;
    usbip::UsbipSession session(offered, [&](std::size_t index) -> usbip::AttachedDevice* {
        // Two connections may ask for the same device at once; testing and setting attached under
        // one lock lets just one have it.
        const std::lock_guard guard(mutex_);
        Plugged& wanted = *devices_[index];
        if (wanted.attached) return nullptr;  // one host at a time, as with a real plug
        wanted.attached = true;
        wanted.plugIn();
        device = &wanted;
        say_("usbip " + wanted.exported.busId() + " at " + secondsText(wanted.now()) + ": attached");
        return &wanted;
    });
    bool open = true;
    bool unplugged = false;
    while (open && !stop.load()) {
        int waitMs = kIdleLookMs;
        if (device) {
            const Nanos t = device->now();
            device->receiver.advanceTo(t);
            if (device->receiver.unplugged(t)) {
                unplugged = true;
                break;
            }
            const std::vector<std::uint8_t> due = takeDueBytesToHost(device->receiver, t, device->function().line().rate);
            if (!due.empty()) session.deviceBytes(due);
            const Nanos next = device->receiver.nextEventTime(t);
            // Rounded up and capped: 2.4 ms waits 3, 250 ms waits 100 so that the stop is still
            // noticed.
            if (next != kNever) waitMs = static_cast<int>(std::clamp<Nanos>((next - t + kNanosPerMs - 1) / kNanosPerMs, 0, kIdleLookMs));
        }
        // Sent before the wait, so replies to the last request and bytes just due do not sit
        // through the poll.
        if (!sendAll(socket.get(), session.takeOutput())) break;
        pollfd p{socket.get(), POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) continue;
        std::uint8_t chunk[16384];
        const ssize_t n = ::recv(socket.get(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        open = session.receive(std::span(chunk, static_cast<std::size_t>(n)));
    }
    // The loop can end with replies still queued, as when receive() returns false. The result does
    // not matter, since the connection closes next.
    sendAll(socket.get(), session.takeOutput());
    // Closed before attached is cleared, so the old connection is gone when another host can take
    // the device.
    socket.reset();
    // A connection that never attached a device has nothing to release or report.
    if (!device) return;
    const std::lock_guard guard(mutex_);
    device->attached = false;
    say_("usbip " + device->exported.busId() + " at " + secondsText(device->now()) + ": " +
         (unplugged ? "unplugged by the receiver" : "detached"));
}

}  // namespace quillmate::sim
