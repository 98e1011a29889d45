#pragma once
// Which device files are serial lines, told from the device itself without opening it (an
// open raises DTR and RTS on a receiver another program may be using).
#include <sys/stat.h>

namespace quillmate {

// A pseudo-terminal's slave, by its device numbers.
bool isPseudoTerminalSlave(const struct stat& status);
// A serial line: a pseudo-terminal's slave, or a device of the kernel's tty class that is not
// a console (/dev/tty, /dev/console, /dev/ptmx, the virtual consoles /dev/tty0-63).
bool isSerialDevice(const struct stat& status);

}  // namespace quillmate
