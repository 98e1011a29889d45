#pragma once
// --check and --udev-rule: what stands between this program and each receiver before a
// re-flash, and the rule that keeps ModemManager away from one.
#include <string>
#include <utility>
#include <vector>

#include "frontend/unsafe_notices.h"
#include "link/targets/port_target.h"
#include "link/discovery/serial_path_check.h"
#include "os/write_hold.h"

namespace quillmate::cli {

// Which receivers a check looks at, as a session's notices find them.
using quillmate::CheckedReceiver;
using quillmate::receiversToCheck;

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

// Whether the write can be held against sleep and shutdown: the hold taken and let go at
// once, within its own limit; a finding when it cannot be (none answers, or it refuses).
std::vector<PathFinding> writeHoldFindings(WriteHold& hold);

}  // namespace quillmate::cli
