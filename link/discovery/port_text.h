#pragma once
// A port's name, typed or pasted by a person or read from the system's lists, is read
// without the blanks around it, wherever it is read.
#include <string_view>

namespace quillmate {

// text without the spaces, tabs and line ends before and after it.
inline std::string_view withoutBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace quillmate
