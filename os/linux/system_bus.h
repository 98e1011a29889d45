#pragma once
// The system bus through sd-bus, met within a limit of the caller's: a bus that takes the
// connection and never answers (a hung daemon) costs that limit, not sd-bus's own 90 s.
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillmate {

// How long a question to the system bus may take: the write's hold is asked while the
// receiver waits for the almanac's header, so a bus that does not answer by then is taken as
// none; the check's questions get the same.
inline constexpr std::chrono::milliseconds kSystemBusLimit{2000};

struct SystemBusClose {
    // No flush: one would wait, with sd-bus's own 90 s limit, for a bus that never answered.
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using SystemBus = std::unique_ptr<sd_bus, SystemBusClose>;
struct BusMessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;

// The bus where DBUS_SYSTEM_BUS_ADDRESS says, else at its usual place, ready by deadline, its
// calls limited to what is left of it. Nothing when it cannot be: problem says why ("the
// system bus cannot be reached (...)", "the system bus does not answer").
SystemBus systemBusBy(std::chrono::steady_clock::time_point deadline, std::string& problem);

// Whether a program owns name on the system bus, asked within limit; nothing when the bus
// cannot be asked (problem says why).
std::optional<bool> ownedOnSystemBus(const char* name, std::chrono::milliseconds limit, std::string& problem);

}  // namespace quillmate
