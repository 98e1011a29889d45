#pragma once
// Properties the tests and the fuzz targets both hold the program to. Each returns what
// failed, or an empty text when the property holds.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/front_end.h"
#include "sim/virtual_clock.h"

namespace quillmate::testing {

// Every byte written to the boot loader during a transfer is a ".BT" frame (address,
// length byte, data) carrying exactly the image's bytes at its address.
std::string framesProblem(std::span<const std::uint8_t> written, std::span<const std::uint8_t> image,
                          std::uint32_t flashStart);

// The version text cut out of a status sentence: when one was read, it starts with "N" (or
// is empty), fits the receive buffer and holds no "$", "*" or LF; when none was, text still
// holds what it held before ("untouched").
std::string versionTextProblem(bool read, const std::string& text);

// How a whole session ended. A session ends soundly when it ends in bounded time with the
// port closed, "Done." written once exactly when it entered pass-through on a supported
// bridge, no factory reset unless the flash succeeded, and green only after both.
struct SessionEnd {
    const std::vector<std::string>& lines;
    std::span<const std::uint8_t> written;  // every byte the host wrote, in order
    bool portOpen;
    bool sessionRunning;
    sim::Nanos took;
    LogColour colour;
};
// The longest a session may take: 20 probes (12 s), each time-out of the later stages, both
// transfers at the slowest line with a time-out between requests, the pauses; a fuzzed peer
// that keeps the boot loader asking stays inside it too.
inline constexpr sim::Nanos kLongestSession = 400'000 * sim::kNanosPerMs;
std::string sessionEndProblem(const SessionEnd& end);

}  // namespace quillmate::testing
