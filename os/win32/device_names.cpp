#include "os/device_names.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "os/win32/win32_text.h"

namespace quillmate {
namespace {

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// The names Windows keeps for devices in every folder (with any extension, "COM7.txt").
bool reservedName(const std::string& stem) {
    static constexpr std::array<std::string_view, 6> kFixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kFixed.begin(), kFixed.end(), stem) != kFixed.end()) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && std::isdigit(static_cast<unsigned char>(stem[3]));
}

}  // namespace

bool namesDevice(const std::string& path) {
    // The device namespace: \\.\COM12, \\?\GLOBALROOT\Device\...
    if (path.starts_with("\\\\.\\") || path.starts_with("//./") || path.starts_with("\\\\?\\GLOBALROOT")) return true;
    std::string name = path.substr(path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/") + 1);
    while (!name.empty() && (name.back() == ':' || name.back() == ' ' || name.back() == '.')) name.pop_back();
    const std::string stem = upper(name.substr(0, name.find('.')));
    if (stem.empty()) return false;
    if (reservedName(stem)) return true;
    // COM10 and up are devices where they exist: the DOS device table says so without an open.
    const bool numbered = stem.size() > 3 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                          std::all_of(stem.begin() + 3, stem.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!numbered || name.find('.') != std::string::npos) return false;
    wchar_t target[512];
    return QueryDosDeviceW(wideText(stem).c_str(), target, static_cast<DWORD>(std::size(target))) != 0;
}

}  // namespace quillmate
