#pragma once
// The modem-control lines (DTR, RTS) of an open port. The receiver's bridge must see both
// held off; the port lowers them after open and never raises them. A seam, so a test can
// see every change the port makes.
namespace quillmate {

class ModemLines {
public:
    static constexpr int kDtr = 1;
    static constexpr int kRts = 2;

    virtual ~ModemLines() = default;
    // Raises or lowers the lines in mask on the open descriptor fd. False when the device has
    // no modem lines (a pseudo-terminal), which is not an error.
    virtual bool change(int fd, int mask, bool raise) = 0;
};

// The operating system's own calls.
ModemLines& systemModemLines();

}  // namespace quillmate
