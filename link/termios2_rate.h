#pragma once
// Exact line rates (250000 bit/s included) through the kernel's termios2 interface. Kept
// apart because <asm/termbits.h> cannot share a file with <termios.h>.
namespace quillmate {

// Sets input and output rate of the descriptor's line; false when the driver refused.
bool setLineRate(int fd, unsigned rate);
// The line's output rate in bit/s, or 0 when it cannot be read. On a pseudo-terminal's
// master this reads the settings the other end made.
unsigned readLineRate(int fd);

}  // namespace quillmate
