/*
 * Picks the stop command by exact, case-sensitive program name.
 */
#include "link/discovery/holder_remedy.h"

namespace quillmate {

std::string holderRemedy(std::string_view holder) {
    // Without " (pid ", find gives npos and substr keeps the whole holder, so a bare "gpsd"
    // matches too.
    const std::string_view program = holder.substr(0, holder.find(" (pid "));
    if (program == "ModemManager")
        return "; stop it for the re-flash: " + std::string(kStopModemManager) +
               " (to keep it away from this receiver for good: quillmate-cli --udev-rule)";
    if (program == "gpsd") return "; stop it for the re-flash: " + std::string(kStopGpsd);
    if (program == "brltty")
        return "; stop it for the re-flash: " + std::string(kStopBrltty) + " (quillmate-cli --check names the rule to mask)";
    return {};
}

}  // namespace quillmate
