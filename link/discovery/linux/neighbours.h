#pragma once
// Linux: the receiver's neighbours as the system's files show them (sysfs, udev's database and
// rules, /proc, the group and user files, the environment) and the system bus; every root is
// a fake tree in tests, and the bus a private one or a stand-in.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/discovery/serial_path_check.h"

namespace quillmate {

struct NeighbourRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
    std::filesystem::path proc = "/proc";
    std::filesystem::path udevData = "/run/udev/data";
    // In udev's order: a file of one name in an earlier folder hides the later ones.
    std::vector<std::filesystem::path> rulesFolders = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                                       "/lib/udev/rules.d"};
    std::filesystem::path groupFile = "/etc/group";
    std::filesystem::path passwdFile = "/etc/passwd";
    std::map<std::string, std::string> environment;  // FLATPAK_ID, SNAP and SNAP_NAME, where set
    // Whether ModemManager owns its name on the system bus (a sandbox's /proc does not show
    // the programs outside it); nothing when the bus cannot be asked, problem saying why.
    // Unset: the bus is not known.
    std::function<std::optional<bool>(std::string& problem)> modemManagerOnBus;
};

// The name ModemManager owns on the system bus while it runs.
inline constexpr const char* kModemManagerBusName = "org.freedesktop.ModemManager1";

// The real system's roots, with this process's environment and its system bus (asked within
// 2 s, as the write's hold is).
NeighbourRoots systemNeighbourRoots();

std::vector<PathFinding> systemFindings(const NeighbourRoots& roots);
std::vector<PathFinding> receiverFindings(const std::string& devicePath, const NeighbourRoots& roots);
// A brltty rule that claims the model usbId (vendor:product), as receiverFindings says it.
std::vector<PathFinding> vanishingFindings(const std::string& usbId, const NeighbourRoots& roots);

}  // namespace quillmate
