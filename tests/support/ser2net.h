#pragma once
// ser2net from Debian in front of one device, on a free port of 127.0.0.1, speaking
// telnet(rfc2217): the network server the tests reach receivers through.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "support/child_process.h"

namespace quillmate::testing {

inline constexpr const char* kSer2netProgram = "/usr/sbin/ser2net";

// A port of 127.0.0.1 nothing listens on now.
inline std::uint16_t freeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

// True once something accepts connections on 127.0.0.1:port.
inline bool acceptsConnections(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

class Ser2net {
public:
    static bool available() { return ::access(kSer2netProgram, X_OK) == 0; }

    explicit Ser2net(const std::string& device) : port_(freeLoopbackPort()) {
        config_ = std::filesystem::temp_directory_path() / ("quillmate-ser2net-" + std::to_string(::getpid()) + "-" +
                                                           std::to_string(port_) + ".yaml");
        std::ofstream(config_) << "connection: &receiver\n"
                               << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port_ << "\n"
                               << "  connector: serialdev," << device << ",9600n81,local\n";
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{kSer2netProgram, "-n", "-d", "-c", config_.string()});
        // A connect-and-close is taken and dropped; the next client connects normally.
        for (int i = 0; i < 300 && !ready_; ++i) {
            ready_ = acceptsConnections(port_);
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it has let the probe go
    }
    ~Ser2net() {
        stop();
        std::error_code ignored;
        std::filesystem::remove(config_, ignored);
    }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    bool ready() const { return ready_; }
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    std::string address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    // The server goes away, as a remote machine switched off would.
    void stop() {
        if (!process_) return;
        process_->signal(SIGKILL);
        process_->wait(5000);
        process_.reset();
    }

private:
    std::uint16_t port_;
    std::filesystem::path config_;
    std::unique_ptr<ChildProcess> process_;
    bool ready_ = false;
};

}  // namespace quillmate::testing
