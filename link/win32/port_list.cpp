/*
 * Builds the list of serial ports from the registry, sorted by COM number. The USB identities are
 * collected once up front, keyed by COM number; each registry value is then turned into a port and
 * joined with its identity if there is one. Values that are not plain strings or name no COM port
 * are skipped, and a key that cannot be opened gives an empty list.
 */
#include <windows.h>

#include <algorithm>

#include "link/port_list.h"
#include "link/system_ports.h"
#include "link/com_port_table.h"
#include "link/win32/usb_instances.h"
#include "link/win32/win32_serial_device_map.h"

namespace quillmate {
namespace {

std::string narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

std::string kindOf(const std::string& device) {
    if (device.find("USBSER") != std::string::npos) return "USB ACM";
    if (device.find("VCP") != std::string::npos) return "USB serial";
    if (device.find("Serial") != std::string::npos) return "built-in";
    return "serial";
}

}  // namespace

// Windows lists its serial ports in the registry's serial-device map. Whether a port is free
// is not asked: opening a port to find out would raise its modem lines.
std::vector<ListedPort> listSerialPorts() {
    std::vector<ListedPort> ports;
    const std::map<int, UsbInstanceIdentity> usb = usbIdentitiesByCom();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialDeviceMapKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        wchar_t data[64];
        // The call overwrites both lengths with what it returned, so they are set anew each round;
        // one counts characters, the other bytes.
        DWORD nameLength = 256, dataBytes = sizeof data, type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<LPBYTE>(data), &dataBytes) !=
            ERROR_SUCCESS)
            break;
        if (type != REG_SZ) continue;
        // Registry text may come without its terminator. "COM5" stored with one is 10 bytes, so
        // index 5 is set; a full 128 bytes would give 64, held to 63.
        data[std::min<std::size_t>(dataBytes / sizeof(wchar_t), 63)] = L'\0';
        const auto com = comNumberOfName(narrow(data));
        if (!com) continue;
        const std::string device = narrow(name);
        ListedPort port{*com, device, kindOf(device), {}, {}, {}, {}, "-"};
        if (const auto found = usb.find(*com); found != usb.end()) {
            port.usbId = found->second.usbId;
            port.usbSerial = found->second.serial;
        }
        ports.push_back(std::move(port));
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const ListedPort& a, const ListedPort& b) { return a.com < b.com; });
    return ports;
}

}  // namespace quillmate
