#include "link/discovery/serial_path_check.h"

namespace quillmate {

// Windows' neighbours of a receiver (its COM numbers before, its driver) are not looked at
// yet: said as unknown, never as fine.
std::vector<PathFinding> systemPathFindings() {
    return {{"what stands in the way of a re-flash is not looked at on Windows yet (unknown)", false, true}};
}
std::vector<PathFinding> receiverPathFindings(const std::string&) { return {}; }
std::vector<PathFinding> vanishingPathFindings(const std::string&) { return {}; }

}  // namespace quillmate
