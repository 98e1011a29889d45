// How close a re-flash comes to the line's physical limit, in virtual time against the
// simulated receiver with line-rate pacing.
//
// The floor of the boot-loader stage (flashModule) is what cannot be avoided: every byte
// that must cross the line, in the order the protocol allows, at 10 bit times a byte (entry,
// "RX", each header, each block request, each frame batch, each completion reply, "EX",
// "OK"), plus the receiver's configured latencies (answer delay, flash write per block),
// plus the stage's two fixed 300 ms pauses. The rate sentence goes out inside the first pause.
// A ratio of 1.0 means the host never makes the receiver wait.
#include <cstdio>
#include <string>
#include <vector>

#include "images/image_set.h"
#include "session/session.h"
#include "sim/sim_port.h"
#include "support/built_in_images.h"

namespace {

using namespace quillmate;
using sim::Nanos;

struct StampedLog final : SessionLog {
    explicit StampedLog(sim::VirtualClock& c) : clock(c) {}
    sim::VirtualClock& clock;
    std::vector<std::pair<Nanos, std::string>> lines;
    void append(std::string_view line) override { lines.emplace_back(clock.now(), std::string(line)); }
    void clear() override { lines.clear(); }
    void setColour(LogColour) override {}
    Nanos at(std::string_view text) const {
        for (const auto& [t, line] : lines)
            if (line == text) return t;
        return -1;
    }
};
struct NoProgress final : ProgressBar {
    void setPosition(int) override {}
};
struct NoEvents final : EventPump {
    QuitLevel pumpEvents() override { return QuitLevel::none; }
};
struct Com5 final : PortSelector {
    std::optional<PortTarget> selected() const override { return PortTarget::comPort(5); }
};
struct NoMap final : SerialDeviceMap {
    bool open() override { return false; }
    bool hasEntry(std::string_view) override { return false; }
    std::string readText(std::string_view) override { return {}; }
    void close() override {}
};

// Bytes and receiver latencies of serving one image with the receiver's request sizes.
void addImage(const sim::ReceiverConfig& config, std::uint32_t length, std::uint64_t& bytes, Nanos& latency) {
    bytes += 19 + 11;                      // header, completion reply
    latency += config.bootAnswerDelay;     // first request after the header
    latency += config.flashWritePerBlock;  // completion after the last block
    std::uint32_t served = 0;
    for (std::size_t i = 0; served < length; ++i) {
        const std::uint32_t size = config.requestSizes[i % config.requestSizes.size()];
        const std::uint32_t count = std::max<std::uint32_t>(1, std::min(size, length - served));
        bytes += 10 + count + 8 * ((count + 255) / 256);  // request, frames
        if (i > 0) latency += config.flashWritePerBlock;
        served += count;
    }
}

void measure(const char* label, bool legacy, std::vector<std::uint32_t> requestSizes) {
    sim::ReceiverConfig config;
    config.requestSizes = std::move(requestSizes);
    if (legacy) {
        config.legacyBridge = true;
        config.versionRecord[1] = 1;
        config.versionRecord[0] = 4;
    }
    sim::VirtualClock clock;
    sim::Receiver receiver(config);
    sim::SimPort port(receiver, clock);
    StampedLog log(clock);
    NoProgress progress;
    NoEvents events;
    Com5 selector;
    NoMap map;
    SessionContext context({port, clock, events, log, progress, selector, map});
    runSession(context);

    const unsigned rate = legacy ? 115200 : 38400;
    const Nanos start = log.at(legacy ? "Setting baudrate to 230400bps" : "Setting baudrate to 38400bps");
    const Nanos end = log.at("GPS module reported programming ok");
    if (start < 0 || end < 0) {
        std::printf("%-34s session failed\n", label);
        return;
    }
    std::uint64_t bytes = 12 + 2 + 2 + 2;  // entry, "RX", "EX", "OK"
    Nanos latency = 2 * config.bootAnswerDelay;
    addImage(config, static_cast<std::uint32_t>(quillmate::testing::imageSetNamed("NS1030A").almanac.size()), bytes, latency);
    addImage(config, static_cast<std::uint32_t>(quillmate::testing::imageSetNamed("NS1030A").application.size()), bytes, latency);
    const Nanos floor = 2 * sim::ms(300) + static_cast<Nanos>(bytes) * sim::Receiver::byteTime(rate) + latency;
    std::printf("%-34s re-flash %9.3f s  floor %9.3f s  ratio %.4f   (whole session %.1f s)\n", label,
                static_cast<double>(end - start) / 1e9, static_cast<double>(floor) / 1e9,
                static_cast<double>(end - start) / static_cast<double>(floor), static_cast<double>(clock.now()) / 1e9);
}

}  // namespace

int main() {
    std::printf("Line efficiency of an NS1030A re-flash (session time / floor, target <= 1.01)\n");
    measure("38400 bit/s, 4096-byte requests", false, {4096});
    measure("38400 bit/s, 256-byte requests", false, {256});
    measure("115200 bit/s (legacy), 4096-byte", true, {4096});
    measure("115200 bit/s (legacy), 256-byte", true, {256});
    return 0;
}
