#pragma once
// Windows: the registry's serial-device map (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), where each
// value is named after a driver's device ("\Device\USBSER000") and holds its port ("COM5").
// The key is injectable so tests read a map they wrote themselves.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/discovery/serial_device_map.h"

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

// One value of the map: its name ("\\Device\\USBSER000") and the port its text names, if any.
struct SerialDeviceMapEntry {
    std::string name;
    std::optional<int> com;
};

// Every value of the map as it is now (empty when the key cannot be read).
std::vector<SerialDeviceMapEntry> serialDeviceMapEntries(HKEY root = HKEY_LOCAL_MACHINE,
                                                         const std::wstring& key = kSerialDeviceMapKey);

// Whether an entry's name is a USB serial device of the two families a receiver shows up
// under, with any number: "\\Device\\USBSER" or "\\Device\\VCP" followed by digits, in any case.
bool isUsbSerialEntryName(std::string_view name);

// Whether COM com is a USB serial device in the map as it is now.
bool isUsbSerialPortNow(int com, HKEY root = HKEY_LOCAL_MACHINE, const std::wstring& key = kSerialDeviceMapKey);

}  // namespace quillmate
