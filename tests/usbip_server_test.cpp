// quillmate-sim's USB/IP server over a day of attaches and detaches.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "sim/linux/usbip_server.h"

namespace quillmate::sim {
namespace {

long virtualMemoryKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stol(line.substr(7));
    return -1;
}

void connectAndClose(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Every connection has a thread of its own, joined when the connection ends rather than when
// the server stops: an ended thread that is never joined keeps its stack (8 MB of address
// space), so 40 connections would hold over 300 MB.
TEST(UsbipServer, EachConnectionsThreadIsJoinedWhenItEnds) {
    UsbipServer server({{usbip::UsbFamily::acm, ReceiverConfig{}}}, [](const std::string&) {});
    std::string problem;
    ASSERT_TRUE(server.listen(0, problem)) << problem;
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.serve(stop); });
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    connectAndClose(server.port());
    settle();
    const long before = virtualMemoryKb();
    for (int i = 0; i < 40; ++i) {
        connectAndClose(server.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    settle();
    const long grown = virtualMemoryKb() - before;
    stop.store(true);
    serving.join();
    EXPECT_LT(grown, 64 * 1024) << grown << " kB";
}

}  // namespace
}  // namespace quillmate::sim
