#pragma once
// Every serial device the program can see, in COM-number order, with its kind, the USB
// identity where there is one, and whether it is free: what --list-ports shows, and what a
// window could offer.
#include <string>
#include <vector>

namespace quillmate {

struct ListedPort {
    int com = 0;
    std::string device;        // /dev/ttyACM0
    std::string kind;          // USB ACM, USB serial, built-in, pseudo-terminal
    std::string usbId;         // vendor:product, for USB devices
    std::string manufacturer;  // from the USB device, where it says
    std::string product;
    std::string usbSerial;     // the USB device's serial number, where it has one
    std::string state;         // free; busy: held by ...; no permission: join the ... group; empty: not known
    std::string usbLocation;   // where it is plugged in: on Linux its sysfs name, bus and port path (1-1.4); on
                               // Windows as the Device Manager shows it (Port_#0004.Hub_#0002)
};

// The platform's listing (discovery/<platform>/port_list.cpp).
std::vector<ListedPort> listSerialPorts();

}  // namespace quillmate
