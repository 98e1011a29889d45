#pragma once
// A serial port of the operating system: a SerialPort that also knows which device its last
// open reached and, when that failed, why in a person's words. What the front-ends hold; the
// platform's factory (system_ports.h) makes them.
#include <functional>
#include <string>

#include "link/port/serial_port.h"

namespace quillmate {

class SystemPort : public SerialPort {
public:
    // Tells, at each open, whether the device leads to a simulated receiver.
    using SimulatedReceiverCheck = std::function<bool(const std::string& devicePath)>;

    // The device of the last open, whether it succeeded or not.
    virtual std::string devicePath() const = 0;
    // Why the last open failed, with what to do; empty when it did not.
    virtual std::string openProblem() const = 0;
    // Whether the last open failed because another program holds the device: a station
    // passes such a port by and tries it again once it is free.
    virtual bool lastOpenFoundBusy() const { return false; }
    // Who held the device that open found busy, as "<program> (pid <n>)"; empty when the
    // system does not say.
    virtual std::string busyHolder() const { return {}; }
};

}  // namespace quillmate
