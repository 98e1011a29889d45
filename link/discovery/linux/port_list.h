#pragma once
// The Linux listing reads sysfs, /dev and /proc; tests hand it a fake tree of each.
#include <filesystem>
#include <vector>

#include "link/discovery/port_list.h"

namespace quillmate {

struct SystemRoots {
    std::filesystem::path ttyClass = "/sys/class/tty";
    std::filesystem::path dev = "/dev";
    std::filesystem::path proc = "/proc";
};

std::vector<ListedPort> listSerialPorts(const SystemRoots& roots);

}  // namespace quillmate
