/*
 * Looks for receivers by asking the device map for twenty fixed names, USBSER000 to 009 and then
 * VCP0 to VCP9, and reading a COM number from each text. receiverCandidates gathers every match,
 * while firstReceiver stops at the first one its predicate accepts and serves both single lookups.
 * Once opened, the map is closed on each way out.
 */
#include "link/discovery/port_discovery.h"

#include <charconv>
#include <functional>
#include <optional>

namespace quillmate {
namespace {

// "COM5" and the like: three letters, then a decimal number.
std::optional<int> portNumberOf(std::string_view text) {
    // Four characters at least, so digits is never empty and digits[0] below may be read.
    if (text.size() < 4) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    }
    const std::string_view digits = text.substr(3);
    int number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // "COM5" gives 5, while "COM5x" leaves end short of the text. The sign is checked because
    // from_chars would read "COM-5" as -5.
    if (error != std::errc{} || end != digits.data() + digits.size() || digits[0] == '-' || digits[0] == '+')
        return std::nullopt;
    return number;
}

}  // namespace

std::vector<int> receiverCandidates(SerialDeviceMap& map) {
    std::vector<int> found;
    if (!map.open()) return found;
    for (std::string_view family : {std::string_view("USBSER00"), std::string_view("VCP")})
        for (char digit = '0'; digit <= '9'; ++digit) {
            const std::string entry = "\\Device\\" + std::string(family) + digit;
            if (!map.hasEntry(entry)) continue;
            // Two entries that name the same port are both kept.
            if (auto number = portNumberOf(map.readText(entry))) found.push_back(*number);
        }
    map.close();
    return found;
}

namespace {

// The first receiver in the map (USBSER000..009 before VCP0..9) whose COM number accepts
// takes; deviceName is then the name it was found under.
int firstReceiver(SerialDeviceMap& map, std::string& deviceName, const std::function<bool(int)>& takes) {
    if (!map.open()) return -1;
    for (std::string_view family : {std::string_view("USBSER00"), std::string_view("VCP")}) {
        // Until a digit is added this is only the family, so after a failed search it reads "VCP";
        // the return value tells whether anything was found.
        deviceName = family;
        for (char digit = '0'; digit <= '9'; ++digit) {
            const std::string entry = "\\Device\\" + std::string(family) + digit;
            if (!map.hasEntry(entry)) continue;
            // An entry whose text names no port counts as absent.
            if (auto number = portNumberOf(map.readText(entry)); number && takes(*number)) {
                deviceName += digit;
                map.close();
                return *number;
            }
        }
    }
    map.close();
    return -1;
}

}  // namespace

int findReceiver(SerialDeviceMap& map, std::string& deviceName) {
    return firstReceiver(map, deviceName, [](int) { return true; });
}

// The predicate passes over receivers on other ports, so the search goes on to later entries until
// one names com.
std::string receiverDeviceName(SerialDeviceMap& map, int com) {
    std::string deviceName;
    return firstReceiver(map, deviceName, [com](int number) { return number == com; }) == com ? deviceName : std::string();
}

}  // namespace quillmate
