/*
 * Turns the errno of a failed open into one line for the user, with advice where the cause
 * suggests some; error 0 gives an empty text.
 */
#include "link/serial/open_failure_hint.h"

#include "link/discovery/holder_remedy.h"

#include <cerrno>
#include <cstring>

namespace quillmate {

std::string openFailureHint(const std::string& devicePath, int error, const std::string& holder) {
    const std::string device = devicePath.empty() ? "the port" : devicePath;
    switch (error) {
    case 0: return {};
    case ENOENT:
    case ENODEV:
    case ENXIO: return device + ": no such device (is the receiver plugged in? the COM port table says which device each COM number is)";
    case EACCES:
    case EPERM:
        return device + ": permission denied; join the dialout group (sudo usermod -aG dialout $USER) and log in again";
    // Without a path or a known holder this reads "the port: busy, held by another program"; only
    // a known holder gets a remedy.
    case EBUSY: return device + ": busy, held by " + (holder.empty() ? "another program" : holder + holderRemedy(holder));
    default: return device + ": " + std::strerror(error);
    }
}

}  // namespace quillmate
