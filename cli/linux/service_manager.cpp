// systemd's notification socket (NOTIFY_SOCKET), through libsystemd's sd_notify: the station
// as a Type=notify service.
#include <systemd/sd-daemon.h>

#include <string>

#include "cli/host_services.h"

namespace quillmate::cli {

void tellServiceManager(std::string_view status) {
    // READY=1 again with every line changes nothing for systemd and needs no state here.
    sd_notify(0, ("READY=1\nSTATUS=" + std::string(status)).c_str());
}

}  // namespace quillmate::cli
