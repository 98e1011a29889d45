#pragma once
// Text between this program's 8-bit (Latin-1) strings and the Windows API's wide ones. Port
// and registry entry names are ASCII; the window's log lines are Latin-1.
#include <string>
#include <string_view>

namespace quillmate {

inline std::wstring wideText(std::string_view latin1) {
    std::wstring wide;
    wide.reserve(latin1.size());
    for (const char c : latin1) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

// Characters past Latin-1 become "?".
inline std::string latin1Text(std::wstring_view wide) {
    std::string text;
    text.reserve(wide.size());
    for (const wchar_t c : wide) text.push_back(c < 256 ? static_cast<char>(c) : '?');
    return text;
}

}  // namespace quillmate
