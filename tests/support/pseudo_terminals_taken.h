#pragma once
// Pseudo-terminals held open, as on a busy machine, so that the next one the system hands out
// (it gives the lowest free number) is numbered past the COM table's last, /dev/pts/158.
#include <fcntl.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "os/linux/unique_fd.h"

namespace quillmate::testing {

class PseudoTerminalsTaken {
public:
    // Opens pseudo-terminals until one numbered `through` or above is open.
    explicit PseudoTerminalsTaken(int through) {
        while (lastNumber_ < through) {
            UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
            const char* name = master ? ptsname(master.get()) : nullptr;
            if (!name) return;
            lastPath_ = name;
            lastNumber_ = std::stoi(lastPath_.substr(lastPath_.find_last_of('/') + 1));
            masters_.push_back(std::move(master));
        }
    }
    // False when the system would not give that many (its limit, /proc/sys/kernel/pty/max).
    bool reached(int through) const { return lastNumber_ >= through; }
    // The slave of the last one taken.
    const std::string& lastPath() const { return lastPath_; }
    int lastNumber() const { return lastNumber_; }

private:
    std::vector<UniqueFd> masters_;
    std::string lastPath_;
    int lastNumber_ = -1;
};

}  // namespace quillmate::testing
