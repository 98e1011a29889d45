/*
 * Holds the table of transports and what depends on it: finding the transport whose scheme starts
 * a text, splitting a declared list, and checking or matching its address entries. The last three
 * rely on transportNamedBy, whose null means that the text is no address.
 */
#include "link/targets/transports.h"

#include <algorithm>
#include <cctype>

#include "link/discovery/simulated_ports.h"
#include "link/discovery/echoed_value.h"
#include "link/network/rfc2217_transport.h"
#include "link/usb/usb_serial_transport.h"

namespace quillmate {

std::span<const Transport* const> transports() {
    static constexpr const Transport* kRows[] = {&kRfc2217Transport, &kUsbSerialTransport};
    return kRows;
}

const Transport* transportNamedBy(std::string_view text) {
    for (const Transport* row : transports()) {
        const std::string_view scheme = row->scheme;
        if (text.size() >= scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
                // Only the text is lowered, so a row's scheme has to be in lower case to match.
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return row;
    }
    return nullptr;
}

std::vector<std::string> listEntries(std::string_view list, char separator) {
    std::vector<std::string> entries;
    while (!list.empty()) {
        const Transport* row = transportNamedBy(list);
        const std::size_t end = row ? row->length(list) : std::min(list.find(separator), list.size());
        if (end > 0) entries.emplace_back(list.substr(0, end));
        list.remove_prefix(end);
        // What follows an entry up to the next separator belongs to no entry of its own.
        list.remove_prefix(std::min(list.find(separator), list.size()));
        // Each pass drops at least one character, the separator if nothing else, so the loop ends;
        // the empty entry in COM7;;COM8 is skipped.
        if (!list.empty()) list.remove_prefix(1);
    }
    return entries;
}

std::string addressEntryProblem(std::string_view entry) {
    const Transport* row = transportNamedBy(entry);
    if (!row) return std::string(kSimulatedPortsVariable) + " names " + echoed(entry) + ", which is no address";
    if (row->simulated) return row->simulated->problem(entry);
    return std::string(kSimulatedPortsVariable) + " names " + echoed(entry) + ": a " + std::string(row->scheme) +
           " port cannot be declared simulated";
}

bool addressEntryDeclares(std::string_view entry, const std::string& address) {
    const Transport* row = transportNamedBy(entry);
    // Both must belong to the same transport; for a local device path the second lookup is null
    // and cannot equal row.
    return row && row->simulated && row == transportNamedBy(address) && row->simulated->declares(entry, address);
}

}  // namespace quillmate
