/*
 * Strips an optional COM or com prefix and one trailing colon, then reads the rest as a number.
 */
#include <charconv>

#include "link/discovery/com_port_table.h"
#include "link/discovery/port_text.h"

namespace quillmate {

std::optional<int> comNumberOfName(std::string_view text) {
    text = withoutBlanks(text);
    if (text.size() >= 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com")) text.remove_prefix(3);
    if (text.ends_with(':')) text.remove_suffix(1);
    int n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Comparing end refuses trailing text: "COM5x" parses as 5 but stops at the x.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || n < 1 || n > 255) return std::nullopt;
    return n;
}

}  // namespace quillmate
