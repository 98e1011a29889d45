#pragma once
// The platform's list of serial devices: entries named "\Device\<driver device name>"
// whose text names the port ("COM5").
#include <memory>
#include <string>
#include <string_view>

namespace quillmate {

class SerialDeviceMap {
public:
    virtual ~SerialDeviceMap() = default;
    virtual bool open() = 0;
    virtual bool hasEntry(std::string_view name) = 0;
    virtual std::string readText(std::string_view name) = 0;
    virtual void close() = 0;
};

// The platform's map (discovery/<platform>/).
std::unique_ptr<SerialDeviceMap> makeSerialDeviceMap();

}  // namespace quillmate
