#pragma once
// What --list-ports shows: every serial device the program can see, in COM-number order,
// with its kind, the USB identity where there is one, and whether it is free.
#include <filesystem>
#include <string>
#include <vector>

namespace quillmate::cli {

struct ListedPort {
    int com = 0;
    std::string device;        // /dev/ttyACM0
    std::string kind;          // USB ACM, USB serial, built-in, pseudo-terminal
    std::string usbId;         // vendor:product, for USB devices
    std::string manufacturer;  // from the USB device, where it says
    std::string product;
    std::string state;         // free; busy: held by ...; no permission: join the ... group
};

struct SystemRoots {
    std::filesystem::path ttyClass = "/sys/class/tty";
    std::filesystem::path dev = "/dev";
    std::filesystem::path proc = "/proc";
};

std::vector<ListedPort> listPorts(const SystemRoots& roots = {});

// The listing as text, one line a port, the port Auto would pick marked with why.
std::string formatPortList(const std::vector<ListedPort>& ports, int autoCom, const std::string& autoDeviceName);

}  // namespace quillmate::cli
