/*
 * Opens a connection to the system bus under a single deadline and asks the bus whether a name has
 * an owner. systemBusBy spends part of the time on the handshake and leaves the rest as the limit
 * for a later call, so ownedOnSystemBus needs no timing of its own. Failures come back as null or
 * an empty optional, with the reason in problem.
 */
#include "os/linux/system_bus.h"

#include <algorithm>
#include <cstring>

namespace quillmate {
namespace {

std::uint64_t microsecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    // A passed deadline counts as 0; cast to unsigned, a negative rest would become a huge wait.
    return left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 0;
}

std::string unreachable(int r) { return "the system bus cannot be reached (" + std::string(std::strerror(-r)) + ")"; }

}  // namespace

SystemBus systemBusBy(std::chrono::steady_clock::time_point deadline, std::string& problem) {
    sd_bus* opened = nullptr;
    if (const int r = sd_bus_open_system(&opened); r < 0) {
        problem = unreachable(r);
        return nullptr;
    }
    SystemBus bus(opened);
    // sd-bus meets the bus (authentication, Hello) at the first call, with a limit of its own:
    // meet it here, within the caller's.
    for (int r; (r = sd_bus_is_ready(bus.get())) <= 0;) {
        if (r == 0) r = sd_bus_process(bus.get(), nullptr);
        // A positive result means work was done and more may be queued, so waiting comes only
        // after an idle pass.
        if (r > 0) continue;
        if (r == 0 && microsecondsLeft(deadline) > 0) r = sd_bus_wait(bus.get(), microsecondsLeft(deadline));
        if (r < 0) {
            problem = unreachable(r);
            return nullptr;
        }
        if (microsecondsLeft(deadline) == 0) {
            problem = "the system bus does not answer";
            return nullptr;
        }
    }
    // A limit of 0 would select sd-bus's default instead of no time left, so at least 1
    // microsecond is set.
    sd_bus_set_method_call_timeout(bus.get(), std::max<std::uint64_t>(microsecondsLeft(deadline), 1));
    return bus;
}

std::optional<bool> ownedOnSystemBus(const char* name, std::chrono::milliseconds limit, std::string& problem) {
    const SystemBus bus = systemBusBy(std::chrono::steady_clock::now() + limit, problem);
    if (!bus) return std::nullopt;
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* replied = nullptr;
    const int r = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", &error, &replied, "s", name);
    const BusMessage reply(replied);
    // sd-bus stores a "b" as an int, not a bool.
    int owned = 0;
    if (r < 0 || sd_bus_message_read(reply.get(), "b", &owned) < 0) {
        problem = r < 0 && sd_bus_error_is_set(&error) && error.message ? "the system bus said: " + std::string(error.message)
                                                                        : "the system bus does not answer";
        sd_bus_error_free(&error);
        return std::nullopt;
    }
    return owned != 0;
}

}  // namespace quillmate
