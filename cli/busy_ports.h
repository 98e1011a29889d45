#pragma once
// What a station does with a receiver another program holds. A brief hold right after the
// plug-in (ModemManager's probe, a look by gpsd) is passed by and tried again until the port
// is free; a holder that writes receivers, or one that holds the port longer than a probe
// does, may have written it: that receiver is passed by until it is plugged in again, so it
// is never written twice in one plug-in.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillmate::cli {

class BusyPorts {
public:
    // How often a held port is tried again: often enough that a receiver freed starts soon,
    // rarely enough not to knock at the other program's door twice a second.
    static constexpr std::uint64_t kRetryMs = 5000;
    // The longest hold still taken for a probe, from when the station first saw the receiver
    // plugged in: probes take a few seconds, and the fastest re-flash of this receiver about 40 s.
    static constexpr std::uint64_t kLongestProbeMs = 20000;

    // The port COM com, first seen plugged in at arrivedMs, was found held at nowMs, by holder
    // ("<program> (pid <n>)", empty when the system does not say), as openProblem says. Returns
    // the notice to give, once per change of what the station does with it; empty when
    // nothing is new.
    std::string found(int com, const std::string& holder, const std::string& openProblem, std::uint64_t arrivedMs,
                      std::uint64_t nowMs);
    // The port's last try did not find it held (its session ran): forgotten here.
    void notHeld(int com) { held_.erase(com); }

    // Of the held ports still present, those to try again now (running ones excepted by the
    // caller). Ports no longer present are forgotten: their next plug-in is an arrival like any.
    std::vector<int> due(const std::vector<int>& present, std::uint64_t nowMs);

    // Whether holder, as found() takes it, is a program that writes receivers: this
    // program's own front ends, or ser2net, which serves a receiver to a program elsewhere.
    static bool writesReceivers(std::string_view holder);

private:
    struct Held {
        std::uint64_t since = 0;    // first seen plugged in, this plug-in
        std::uint64_t retryAt = 0;
        bool passedBy = false;      // until it is plugged in again
    };
    std::map<int, Held> held_;
};

}  // namespace quillmate::cli
