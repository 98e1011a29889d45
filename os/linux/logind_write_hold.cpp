// The login manager's inhibitor (systemd-logind, or what answers in its place on the system
// bus): its descriptor is the hold, and the kernel closes it if the program dies.
#include <fcntl.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>

#include "os/linux/system_bus.h"
#include "os/linux/unique_fd.h"
#include "os/write_hold.h"

namespace quillmate {
namespace {

// Everything that could end a write by itself; a "block" lock makes the login manager refuse
// it (or wait, for the keys and the lid) until the descriptor closes.
constexpr const char* kWhat = "sleep:shutdown:idle:handle-lid-switch:handle-power-key:handle-suspend-key:handle-hibernate-key";

class LogindWriteHold final : public WriteHold {
public:
    std::optional<std::string> take() override {
        // The limit counts from here: the bus is met within it, and the call gets what is left.
        std::string problem;
        const SystemBus bus = systemBusBy(std::chrono::steady_clock::now() + kSystemBusLimit, problem);
        if (!bus) return "no login manager answers: " + problem;
        sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
        sd_bus_message* replied = nullptr;
        const int r = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "Inhibit", &error, &replied, "ssss", kWhat,
                                         std::string(kWriteHoldWho).c_str(), std::string(kWriteHoldWhy).c_str(), "block");
        const BusMessage reply(replied);
        if (r < 0) {
            // None on the bus, or one that does not answer, is told apart from one that says no
            // (a user outside an active session may not hold off a shutdown).
            // An errno carried as an error ("System.Error.ENOTCONN") is the bus's, not an answer.
            const bool answered = sd_bus_error_is_set(&error) &&
                                  !std::string_view(error.name ? error.name : "").starts_with("System.Error.") &&
                                  !sd_bus_error_has_names(&error, SD_BUS_ERROR_DISCONNECTED, SD_BUS_ERROR_NO_SERVER,
                                                          SD_BUS_ERROR_SERVICE_UNKNOWN,
                                                          SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_NO_REPLY,
                                                          SD_BUS_ERROR_TIMEOUT, SD_BUS_ERROR_UNKNOWN_OBJECT,
                                                          SD_BUS_ERROR_UNKNOWN_METHOD);
            std::string why = (answered ? "the login manager refused: " : "no login manager answers: ") +
                              std::string(error.message ? error.message : std::strerror(-r));
            sd_bus_error_free(&error);
            return why;
        }
        int lock = -1;
        if (sd_bus_message_read(reply.get(), "h", &lock) < 0) return "the login manager sent no lock";
        // The reply owns the descriptor it carries: keep a copy of our own past its end.
        inhibitor_ = UniqueFd(fcntl(lock, F_DUPFD_CLOEXEC, 3));
        if (!inhibitor_) return "the login manager's lock could not be kept: " + std::string(std::strerror(errno));
        return std::nullopt;
    }

    void release() override { inhibitor_.reset(); }

private:
    UniqueFd inhibitor_;
};

}  // namespace

std::unique_ptr<WriteHold> makeSystemWriteHold() { return std::make_unique<LogindWriteHold>(); }

}  // namespace quillmate
