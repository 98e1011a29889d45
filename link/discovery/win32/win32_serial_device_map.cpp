#include "link/discovery/win32/win32_serial_device_map.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "link/discovery/com_port_table.h"
#include "os/win32/registry_key.h"
#include "os/win32/win32_text.h"

namespace quillmate {
Win32SerialDeviceMap::Win32SerialDeviceMap(HKEY root, std::wstring key) : root_(root), keyPath_(std::move(key)) {}

bool Win32SerialDeviceMap::open() {
    close();
    return RegOpenKeyExW(root_, keyPath_.c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS;
}

bool Win32SerialDeviceMap::hasEntry(std::string_view name) {
    return key_ && RegQueryValueExW(key_, wideText(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string Win32SerialDeviceMap::readText(std::string_view name) {
    if (!key_) return {};
    const std::wstring value = wideText(name);
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key_, value.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key_, value.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(text.data()), &bytes) !=
        ERROR_SUCCESS)
        return {};
    return latin1Text(text.data());
}

void Win32SerialDeviceMap::close() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
}

std::vector<SerialDeviceMapEntry> serialDeviceMapEntries(HKEY root, const std::wstring& keyPath) {
    std::vector<SerialDeviceMapEntry> entries;
    const RegistryKey key(root, keyPath);
    if (!key.get()) return entries;
    // The stand-in guard reads this map: no entry may be passed over, so the name buffer
    // takes the longest name the registry allows, and a value that grew while the map was
    // read is read again into a larger buffer.
    constexpr DWORD kLongestValueName = 16383;
    std::vector<wchar_t> name(kLongestValueName + 1);
    std::vector<wchar_t> data(256);
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(name.size()), dataBytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
        DWORD type = 0;
        std::fill(data.begin(), data.end(), L'\0');
        const LSTATUS status = RegEnumValueW(key.get(), index, name.data(), &nameLength, nullptr, &type,
                                             reinterpret_cast<LPBYTE>(data.data()), &dataBytes);
        if (status == ERROR_MORE_DATA && data.size() < (1u << 20)) {
            data.resize(data.size() * 4);
            continue;
        }
        if (status != ERROR_SUCCESS) break;
        ++index;
        SerialDeviceMapEntry entry{latin1Text(std::wstring_view(name.data(), nameLength)), std::nullopt};
        if (type == REG_SZ) entry.com = comNumberOfName(latin1Text(data.data()));
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isUsbSerialEntryName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const std::string_view family : {std::string_view("\\DEVICE\\USBSER"), std::string_view("\\DEVICE\\VCP")}) {
        if (!std::string_view(upper).starts_with(family)) continue;
        const std::string_view number = std::string_view(upper).substr(family.size());
        if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

bool isUsbSerialPortNow(int com, HKEY root, const std::wstring& key) {
    const auto entries = serialDeviceMapEntries(root, key);
    return std::any_of(entries.begin(), entries.end(),
                       [com](const SerialDeviceMapEntry& e) { return e.com == com && isUsbSerialEntryName(e.name); });
}

std::unique_ptr<SerialDeviceMap> makeSerialDeviceMap() { return std::make_unique<Win32SerialDeviceMap>(); }

}  // namespace quillmate
