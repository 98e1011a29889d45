/*
 * Reads a typed port name into a target and gives a target its name back. The reading tries Auto,
 * then a network address, then a COM number; the first form recognized decides, so a malformed
 * network address fails with its own reason and is never tried as a COM name.
 */
#include "link/port_target.h"

#include <algorithm>
#include <cctype>

#include "link/discovery/com_port_table.h"

namespace quillmate {
namespace {

std::string_view withoutBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    // For " COM5 " first is 1 and the last non-blank is 4, so 4 characters remain.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool namesAuto(std::string_view word) {
    return word.size() == 4 && std::equal(word.begin(), word.end(), "auto", [](char a, char b) {
               // The cast keeps a negative char out of tolower, whose behavior is undefined for
               // one.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

std::optional<int> PortTarget::comNumber() const {
    if (const int* number = std::get_if<int>(&where_)) return *number;
    return std::nullopt;
}

std::string PortTarget::name() const {
    if (isAutomatic()) return "Auto";
    if (const NetworkAddress* address = networkAddress()) return address->text();
    if (const BuiltIn* builtIn = std::get_if<BuiltIn>(&where_)) return builtIn->name;
    return "COM" + std::to_string(*comNumber());
}

std::optional<PortTarget> resolvePortTarget(std::string_view text, std::string& why) {
    const std::string_view word = withoutBlanks(text);
    if (namesAuto(word)) return PortTarget::automatic();
    if (namesNetworkPort(word)) {
        if (auto address = parseNetworkAddress(word, why)) return PortTarget::networkPort(std::move(*address));
        return std::nullopt;
    }
    if (auto com = comNumberNamedBy(word)) return PortTarget::comPort(*com);
    // "COM0" gets the range message; a bare "COM" is too short for it and gets the device's
    // reason.
    if (word.size() > 3 && (word.starts_with("COM") || word.starts_with("com")))
        why = std::string(text) + ": COM numbers run from COM1 to COM255";
    else
        why = std::string(text) + ": " + whyNoComNumber(deviceNamedBy(word));
    return std::nullopt;
}

}  // namespace quillmate
