/*
 * Turns the text naming a port into a PortTarget, and a target back into its name. The readings
 * are tried in a fixed order: Auto, address, COM number, device path. Text that starts like an
 * address or a COM name but does not read as one is refused there with its reason, not tried as a
 * device.
 */
#include "link/targets/port_target.h"

#include <algorithm>
#include <cctype>

#include "link/discovery/com_port_table.h"
#include "link/discovery/port_text.h"
#include "link/discovery/echoed_value.h"
#include "link/targets/transports.h"

namespace quillmate {
namespace {

// std::equal reads as many characters of "auto" as word has, so the length must be settled first.
bool namesAuto(std::string_view word) {
    return word.size() == 4 && std::equal(word.begin(), word.end(), "auto", [](char a, char b) {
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
    if (const Address* address = std::get_if<Address>(&where_)) return address->text;
    if (const std::string* device = devicePath()) return *device;
    if (const BuiltIn* builtIn = std::get_if<BuiltIn>(&where_)) return builtIn->name;
    // Only the int alternative is left here, so comNumber() holds a value.
    return "COM" + std::to_string(*comNumber());
}

std::optional<PortTarget> resolvePortTarget(std::string_view text, std::string& why) {
    const std::string_view word = withoutBlanks(text);
    if (namesAuto(word)) return PortTarget::automatic();
    if (const Transport* transport = transportNamedBy(word)) {
        if (auto address = transport->read(word, why)) return PortTarget::addressed(*transport, std::move(*address));
        return std::nullopt;
    }
    if (auto com = comNumberNamedBy(word)) return PortTarget::comPort(*com);
    // Reached only by names the COM reading turned down: COM0 gets the range message, COM5x the
    // one about digits. A bare COM is too short and goes on to the device reading.
    if (word.size() > 3 && (word.starts_with("COM") || word.starts_with("com"))) {
        const std::string_view number = word.substr(3);
        const bool digits = std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        why = echoed(text) + (digits ? ": COM numbers run from COM1 to COM255"
                                     : ": a COM number is written in the digits 0 to 9 (COM1 to COM255)");
        return std::nullopt;
    }
    std::string reason;
    if (auto device = serialDeviceOutsideTable(word, reason)) return PortTarget::devicePort(std::move(*device));
    why = echoed(text) + ": " + reason;
    return std::nullopt;
}

}  // namespace quillmate
