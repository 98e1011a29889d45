#include "cli/busy_ports.h"

#include <algorithm>
#include <array>

namespace quillmate::cli {
namespace {

constexpr std::array<std::string_view, 3> kReceiverWriters = {"quillmate-cli", "quillmate", "ser2net"};

std::string portNamed(int com) { return "COM" + std::to_string(com); }

}  // namespace

bool BusyPorts::writesReceivers(std::string_view holder) {
    const std::string_view program = holder.substr(0, holder.find(" (pid "));
    return std::find(kReceiverWriters.begin(), kReceiverWriters.end(), program) != kReceiverWriters.end();
}

std::string BusyPorts::found(int com, const std::string& holder, const std::string& openProblem, std::uint64_t arrivedMs,
                             std::uint64_t nowMs) {
    // A hold that began before the station saw the receiver counts from its arrival all the
    // same: the other program may be near the end of a write by then.
    const auto [at, isNew] = held_.try_emplace(com, Held{std::min(arrivedMs, nowMs), 0, false});
    Held& port = at->second;
    port.retryAt = nowMs + kRetryMs;
    if (port.passedBy) return {};
    if (writesReceivers(holder) || nowMs - port.since >= kLongestProbeMs) {
        port.passedBy = true;
        return portNamed(com) + ": " + openProblem + ": passed by until it is plugged in again";
    }
    if (!isNew) return {};
    return portNamed(com) + ": " + openProblem + "; passed by, and tried again until it is free (for " +
           std::to_string(kLongestProbeMs / 1000) + " s at most)";
}

std::vector<int> BusyPorts::due(const std::vector<int>& present, std::uint64_t nowMs) {
    std::erase_if(held_, [&](const auto& entry) {
        return std::find(present.begin(), present.end(), entry.first) == present.end();
    });
    std::vector<int> coms;
    for (const auto& [com, port] : held_)
        if (!port.passedBy && nowMs >= port.retryAt) coms.push_back(com);
    return coms;
}

}  // namespace quillmate::cli
