/*
 * Opens a registry key for reading, lists its subkeys and reads its string values. A failed open
 * or a null parent leaves a null key, which lists nothing, reads as empty text and can itself
 * serve as a parent.
 */
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "os/win32/win32_text.h"

namespace quillmate {

// A registry key opened for reading, closed when it goes out of scope.
class RegistryKey {
public:
    RegistryKey(HKEY parent, const std::wstring& path) {
        if (!parent || RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~RegistryKey() {
        if (key_) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const { return key_; }

    std::vector<std::wstring> subkeys() const {
        std::vector<std::wstring> names;
        for (DWORD index = 0; key_; ++index) {
            wchar_t name[256];
            // Set anew each turn: the call takes the buffer's size in characters and overwrites it
            // with the name's length, without the null.
            DWORD length = 256;
            if (RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        return names;
    }

    std::string text(const wchar_t* value) const {
        wchar_t data[256] = {};
        DWORD type = 0, bytes = sizeof data - sizeof(wchar_t);
        if (!key_ || RegQueryValueExW(key_, value, nullptr, &type, reinterpret_cast<LPBYTE>(data), &bytes) != ERROR_SUCCESS ||
            type != REG_SZ)
            return {};
        // The byte count may include the stored null, so c_str() ends the text there: "COM3" in 10
        // bytes gives four characters.
        return latin1Text(std::wstring(data, bytes / sizeof(wchar_t)).c_str());
    }

private:
    HKEY key_ = nullptr;
};

}  // namespace quillmate
