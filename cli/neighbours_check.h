#pragma once
// --check and --udev-rule: what stands between this program and each receiver before a
// re-flash, and the rule that keeps ModemManager away from one; and the notice a session
// gives first when something would disturb it.
#include <string>
#include <utility>
#include <vector>

#include "link/discovery/port_list.h"
#include "link/port_target.h"
#include "link/serial_path_check.h"

namespace quillmate::cli {

struct CheckedReceiver {
    std::string name;    // COM65, or the device where it has no COM number
    std::string device;  // /dev/ttyACM0
    std::string usbId;   // vendor:product, empty when the listing shows none
    std::string usbSerial;
};

// The receivers to look at: those named (Auto: the one Auto picks, autoCom), or else every
// USB serial device listed. Nothing when a name reaches no receiver of this computer; problem
// then says why.
std::optional<std::vector<CheckedReceiver>> receiversToCheck(const std::vector<PortTarget>& named,
                                                             const std::vector<ListedPort>& listed, int autoCom,
                                                             std::string& problem);

struct CheckedFindings {
    CheckedReceiver receiver;
    std::vector<PathFinding> findings;
};
// --check's text, a line a finding, and whether nothing stands in the way: findings that are
// information only do not count, and the line saying so follows them.
struct CheckOutcome {
    std::string text;
    bool clear = false;
};
CheckOutcome checkText(const std::vector<PathFinding>& system, const std::vector<CheckedFindings>& receivers);

// The programs' parts, on this computer's files: each returns the exit status.
int runCheck(const std::vector<PortTarget>& named);
int printUdevRule(const std::vector<PortTarget>& named);

// What would make a re-flash on target unsafe, each as a notice to give before its session
// starts (the session goes on).
std::vector<std::string> unsafeNotices(const PortTarget& target);

}  // namespace quillmate::cli
