#pragma once
// The row of the transport to a serial port another machine serves with RFC 2217 (ser2net).
#include "link/port/transport.h"

namespace quillmate {

extern const Transport kRfc2217Transport;

}  // namespace quillmate
