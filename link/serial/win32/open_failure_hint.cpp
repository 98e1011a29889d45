/*
 * Turns the Windows error code of a failed open into a one-line message that starts with the
 * port's name.
 */
#include <windows.h>

#include "link/serial/open_failure_hint.h"

namespace quillmate {

std::string openFailureHint(const std::string& devicePath, int error, const std::string& holder) {
    const std::string port = devicePath.empty() ? "the port" : devicePath;
    switch (static_cast<DWORD>(error)) {
    case 0: return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return port + ": no such port (is the receiver plugged in? see the Device Manager)";
    case ERROR_ACCESS_DENIED:
    // Win32SerialPort::openProblem passes no holder, so a refused index 2 reads "COM3: busy, held
    // by another program".
    case ERROR_SHARING_VIOLATION: return port + ": busy, held by " + (holder.empty() ? "another program" : holder);
    default: return port + ": the port could not be opened (Windows error " + std::to_string(error) + ")";
    }
}

}  // namespace quillmate
