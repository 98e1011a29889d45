#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "link/discovery/serial_device_map.h"

namespace quillmate {

// Linux: CDC-ACM devices (ttyACM0..9) as \Device\USBSER000..009, USB serial converters
// (ttyUSB0..9) as \Device\VCP0..9, each with the COM number of the port table.
class LinuxSerialDeviceMap final : public SerialDeviceMap {
public:
    explicit LinuxSerialDeviceMap(std::filesystem::path ttyClassDir = "/sys/class/tty");
    bool open() override;
    bool hasEntry(std::string_view name) override;
    std::string readText(std::string_view name) override;
    void close() override;

private:
    std::filesystem::path root_;
    bool open_ = false;
    std::string acmPresent_;  // digits of the devices present, in order
    std::string usbPresent_;
};

}  // namespace quillmate
