/*
 * Reads text values by name from one registry key, between open and close. While the key is not
 * open, lookups find nothing and texts come back empty.
 */
#include "link/win32/win32_serial_device_map.h"

#include <vector>

#include "link/win32/win32_text.h"

namespace quillmate {
Win32SerialDeviceMap::Win32SerialDeviceMap(HKEY root, std::wstring key) : root_(root), keyPath_(std::move(key)) {}

bool Win32SerialDeviceMap::open() {
    // Reopening would otherwise lose the earlier handle.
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
    // The extra zero element ends text the registry stored without a terminator; bytes leaves it
    // out, so the second read cannot overwrite it.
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

}  // namespace quillmate
