#pragma once
// What the module model needs of the receiver around it: time, a way to send toward the
// host, timers and the record of what happened.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "sim/observations.h"
#include "sim/receiver_config.h"

namespace quillmate::sim {

class DeviceLine {
public:
    virtual ~DeviceLine() = default;
    virtual Nanos now() const = 0;
    // Sends at the given rate; the bytes reach the host only while the bridge passes through.
    virtual void sendFromModule(std::span<const std::uint8_t> bytes, unsigned rate) = 0;
    virtual void after(Nanos delay, std::function<void()> action) = 0;
    virtual Observations& observations() = 0;
    virtual const ReceiverConfig& config() const = 0;

    void sendText(std::string_view text, unsigned rate) {
        sendFromModule({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, rate);
    }

    // A module reply as a faulty line delivers it: behind noise that can never start a reply
    // the host waits for, and with its first byte doubled ("$$PNM", "BBR") when so set.
    std::string withLeadIn(std::string_view reply) const {
        std::string bytes;
        for (int i = 0; i < config().noiseBeforeReplies; ++i) bytes += (i % 2) ? '\xFF' : '\x00';
        if (config().doubledLeadByte && !reply.empty()) bytes += reply.front();
        return bytes.append(reply);
    }
};

}  // namespace quillmate::sim
