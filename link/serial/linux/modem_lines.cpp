#include <sys/ioctl.h>

#include "link/serial/linux/modem_lines.h"

namespace quillmate {
namespace {

class SystemModemLines final : public ModemLines {
public:
    bool change(int fd, int mask, bool raise) override {
        int lines = ((mask & kDtr) ? TIOCM_DTR : 0) | ((mask & kRts) ? TIOCM_RTS : 0);
        // ENOTTY and EINVAL: no modem lines (every pseudo-terminal).
        return ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &lines) == 0;
    }
};

}  // namespace

ModemLines& systemModemLines() {
    static SystemModemLines lines;  // stateless
    return lines;
}

}  // namespace quillmate
