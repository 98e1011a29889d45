#pragma once
// The row of the transport to a receiver named by its USB serial number (usb:SERIAL), looked
// up among this system's serial devices at each open, wherever it is plugged in.
#include "link/port/transport.h"

namespace quillmate {

extern const Transport kUsbSerialTransport;

}  // namespace quillmate
