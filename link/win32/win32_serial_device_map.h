#pragma once
// Windows: the registry's serial-device map (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), where each
// value is named after a driver's device ("\Device\USBSER000") and holds its port ("COM5").
// The key is injectable so tests read a map they wrote themselves.
#include <windows.h>

#include <string>

#include "link/serial_device_map.h"

namespace quillmate {

inline constexpr const wchar_t* kSerialDeviceMapKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";  // under HKEY_LOCAL_MACHINE

class Win32SerialDeviceMap final : public SerialDeviceMap {
public:
    explicit Win32SerialDeviceMap(HKEY root = HKEY_LOCAL_MACHINE, std::wstring key = kSerialDeviceMapKey);
    ~Win32SerialDeviceMap() override { close(); }
    bool open() override;
    bool hasEntry(std::string_view name) override;
    std::string readText(std::string_view name) override;
    void close() override;

private:
    HKEY root_;
    std::wstring keyPath_;
    HKEY key_ = nullptr;
};

}  // namespace quillmate
