#pragma once
// The udev rule --udev-rule prints for a receiver: ModemManager keeps away from it and the
// logged-in user may open it without joining a group. Printed, never installed: the
// receiver's ids are known only once it is in hand.
#include <string>

namespace quillmate::cli {

// Where the README installs it: before 73-seat-late.rules, which turns the uaccess tag into
// the user's access.
inline constexpr const char* kUdevRuleFile = "/etc/udev/rules.d/70-quillmate.rules";

// usbId is "vendor:product" as the listing shows it; serial empty matches every receiver of
// that model.
std::string udevRuleText(const std::string& usbId, const std::string& serial);

// How to install the rule, naming the receiver as the user did (port, empty for Auto's), so
// that the command still finds it after a re-plug gave it another COM number.
std::string udevInstallHint(const std::string& port);

}  // namespace quillmate::cli
