#include "link/discovery/usb_instance_id.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace quillmate {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char wanted, char c) {
               return std::toupper(static_cast<unsigned char>(c)) == wanted;
           });
}

// "VID_1546" → "1546"; empty unless four hex digits follow the prefix.
std::string hexIdAfter(std::string_view field, std::string_view prefix) {
    if (!startsWithNoCase(field, prefix) || field.size() != prefix.size() + 4) return {};
    std::string id;
    for (const char c : field.substr(prefix.size())) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return id;
}

std::optional<std::string> usbIdOf(std::string_view vidField, std::string_view pidField) {
    const std::string vid = hexIdAfter(vidField, "VID_"), pid = hexIdAfter(pidField, "PID_");
    if (vid.empty() || pid.empty()) return std::nullopt;
    return vid + ":" + pid;
}

}  // namespace

std::optional<UsbInstanceIdentity> usbIdentityOfInstance(std::string_view instancePath) {
    const std::vector<std::string_view> parts = split(instancePath, '\\');
    if (parts.size() != 3) return std::nullopt;
    if (startsWithNoCase(parts[0], "USB") && parts[0].size() == 3) {
        const std::vector<std::string_view> ids = split(parts[1], '&');
        const auto usbId = ids.size() >= 2 ? usbIdOf(ids[0], ids[1]) : std::nullopt;
        if (!usbId) return std::nullopt;
        // Windows makes up an instance name, with '&' in it, for a device without a serial
        // number, and for each function of a composite device.
        const bool ownSerial = ids.size() == 2 && !parts[2].empty() && parts[2].find('&') == std::string_view::npos;
        return UsbInstanceIdentity{*usbId, ownSerial ? std::string(parts[2]) : std::string()};
    }
    if (startsWithNoCase(parts[0], "FTDIBUS") && parts[0].size() == 7) {
        // The FTDI bus driver names the device by ids and serial number, with the channel's
        // letter (A, B, ...) after the serial.
        const std::vector<std::string_view> ids = split(parts[1], '+');
        const auto usbId = ids.size() == 3 ? usbIdOf(ids[0], ids[1]) : std::nullopt;
        if (!usbId) return std::nullopt;
        return UsbInstanceIdentity{*usbId, ids[2].size() >= 2 ? std::string(ids[2].substr(0, ids[2].size() - 1)) : std::string()};
    }
    return std::nullopt;
}

}  // namespace quillmate
