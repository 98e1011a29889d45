#pragma once
// What the simulated receiver saw, for tests to hold against what should have happened.
#include <cstdint>
#include <string>
#include <vector>

#include "images/program_header.h"
#include "sim/virtual_clock.h"

namespace quillmate::sim {

struct HostWrite {
    Nanos at;
    unsigned rate;
    std::vector<std::uint8_t> bytes;
};

// One thing on the line, time-stamped: a host write (from the moment its first byte started
// to leave the port to the end of its last), a rate the host set, or a reply of the receiver.
struct TimelineEvent {
    enum class Kind { write, rate, reply };
    Kind kind;
    Nanos at;
    Nanos end;
    unsigned rate;
    std::string text;  // the first bytes of a write or reply
    bool departed = false;  // a write whose bytes have started to leave
};

struct ImageResult {
    ProgramHeader header;
    std::uint32_t bytesReceived = 0;  // distinct image bytes written by frames
    bool complete = false;            // every byte of the image arrived
    bool checksumMatches = false;     // the received bytes' checksum equals the header's
    std::vector<std::uint8_t> flash;  // the image as written, header.length() bytes
};

struct Observations {
    std::vector<std::uint8_t> received;  // every byte that reached the receiver, at any rate
    std::vector<HostWrite> writes;       // every write of the host, as it was made
    std::vector<unsigned> ratesSeen;     // every rate the host set, in order
    std::vector<std::string> events;     // what the receiver understood, in order
    std::vector<TimelineEvent> timeline; // writes, rate changes and replies, in time order of their start
    std::vector<std::string> violations; // protocol breaches
    int probes = 0;                      // &A commands understood
    int noiseBytes = 0;                  // bytes sent at a rate the peer was not listening at
    std::vector<ImageResult> images;
    int blockRequests = 0;
    int bytesAfterRelease = 0;           // host bytes the bridge heard once released, until &D

    bool saw(const std::string& event) const {
        for (const auto& e : events)
            if (e == event) return true;
        return false;
    }
};

}  // namespace quillmate::sim
