#include "link/serial/linux/line_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace quillmate {

bool setLineRate(int fd, unsigned rate) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return false;
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));  // input follows output
    settings.c_cflag |= BOTHER;
    settings.c_ospeed = rate;
    settings.c_ispeed = rate;
    return ioctl(fd, TCSETS2, &settings) == 0;
}

unsigned readLineRate(int fd) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return 0;
    return settings.c_ospeed;  // the CBAUD bits stay BOTHER on a pseudo-terminal
}

}  // namespace quillmate
