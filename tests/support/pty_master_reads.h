#pragma once
// What a device would hear: the bytes that reach the master end of a pseudo-terminal whose
// slave end a port under test writes to.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace quillmate::testing {

// Up to count bytes read from master within the time given; fewer when no more came by then.
inline std::vector<std::uint8_t> readFromMaster(int master, std::size_t count, std::chrono::milliseconds within) {
    std::vector<std::uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + within;
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        std::uint8_t chunk[4096];
        const ssize_t n = ::read(master, chunk, std::min(sizeof chunk, count - got.size()));
        if (n > 0) got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

}  // namespace quillmate::testing
