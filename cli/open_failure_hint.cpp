/*
 * Turns the errno of a failed open into a sentence that names the device and, for the common
 * causes, says what is wrong or what to do.
 */
#include "cli/open_failure_hint.h"

#include <cerrno>
#include <cstring>

namespace quillmate::cli {

std::string openFailureHint(const std::string& devicePath, int error) {
    const std::string device = devicePath.empty() ? "the port" : devicePath;
    switch (error) {
    // No error gives an empty text, not a hint.
    case 0: return {};
    case ENOENT:
    case ENODEV:
    case ENXIO: return device + ": no such device (is the receiver plugged in? see --help for the COM port table)";
    case EACCES:
    case EPERM:
        return device + ": permission denied; join the dialout group (sudo usermod -aG dialout $USER) and log in again";
    case EBUSY: return device + ": busy, held by another program";
    default: return device + ": " + std::strerror(error);
    }
}

}  // namespace quillmate::cli
