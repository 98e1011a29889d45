#pragma once
// Exact line rates (250000 bit/s included), which POSIX termios cannot name: each POSIX
// platform sets them its own way (Linux: termios2, in link/serial/linux/termios2_rate.cpp, kept
// apart because <asm/termbits.h> cannot share a file with <termios.h>).
namespace quillmate {

// Sets input and output rate of the descriptor's line; false when the driver refused.
bool setLineRate(int fd, unsigned rate);
// The line's output rate in bit/s, or 0 when it cannot be read. On a pseudo-terminal's
// master this reads the settings the other end made.
unsigned readLineRate(int fd);

}  // namespace quillmate
