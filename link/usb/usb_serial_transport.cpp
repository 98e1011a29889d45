/*
 * Resolves an address naming a receiver by its USB serial number to the port it is on now, through
 * one row of functions. readAddress checks the typed text and rebuilds the address; the functions
 * that take an address afterwards cut the serial off by the scheme's length, without checking the
 * scheme again. findIn then looks the serial up in a list of ports and yields a port only when
 * exactly one matches, and a message otherwise.
 */
#include "link/usb/usb_serial_transport.h"

#include <algorithm>
#include <cctype>

#include "link/discovery/echoed_value.h"
#include "link/serial/system_ports.h"

namespace quillmate {
namespace {

constexpr std::string_view kScheme = "usb:";
// What ends a serial number in a list of ports.
constexpr std::string_view kSerialEnds = ":;, \t";

// The text must already start with the scheme: substr throws when it is shorter, and the bare
// scheme gives an empty serial. The view points into address and must not outlive it.
std::string_view serialOf(std::string_view address) { return address.substr(kScheme.size()); }

// Windows keeps a serial number upper-cased in its device instance id: one receiver is one
// serial number on both systems, however it is written.
bool sameSerial(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> readAddress(std::string_view text, std::string& problem) {
    const std::string_view serial = serialOf(text);
    if (serial.empty() || serial.find_first_of(kSerialEnds) != std::string_view::npos) {
        problem = echoed(text) + ": give the receiver's USB serial number after usb: (see --list-ports)";
        return std::nullopt;
    }
    return std::string(kScheme) + std::string(serial);
}

// The system's own port, opened by the COM number the receiver is found on.
std::unique_ptr<SystemPort> makePort(const std::string&, std::function<bool()>) { return makeSystemPort(); }

std::string sameReceiver(const std::string& first, const std::string& second) {
    return sameSerial(serialOf(first), serialOf(second)) ? "USB serial " + echoed(serialOf(second)) : std::string();
}

// The search starts behind the scheme, whose own colon would otherwise end the address:
// "usb:AB12,COM7" gives 8. With no end character, npos shrinks to the whole length.
std::size_t addressLength(std::string_view text) {
    return std::min(text.find_first_of(kSerialEnds, kScheme.size()), text.size());
}

std::string said(const ListedPort& port) { return "COM" + std::to_string(port.com) + " (" + port.device + ")"; }

std::optional<ListedPort> findIn(const std::string& address, const std::vector<ListedPort>& listed, std::string& problem) {
    const std::string_view serial = serialOf(address);
    // Pointers into listed, good only while it lives; the one match is returned as a copy.
    std::vector<const ListedPort*> found;
    for (const ListedPort& port : listed)
        if (!port.usbSerial.empty() && sameSerial(port.usbSerial, serial)) found.push_back(&port);
    if (found.size() == 1) return *found.front();
    if (found.empty()) {
        problem = "no receiver with USB serial " + echoed(serial) + " is plugged in";
    } else {
        problem = "USB serial " + echoed(serial) + " is on more than one receiver: ";
        // Three matches read "a, b and c": only the last one gets " and " before it.
        for (std::size_t k = 0; k < found.size(); ++k)
            problem += (k == 0 ? "" : k + 1 == found.size() ? " and " : ", ") + said(*found[k]);
        problem += "; name one by its COM port";
    }
    return std::nullopt;
}

}  // namespace

const Transport kUsbSerialTransport{kScheme,
                                    "usb:SERIAL",
                                    "for the receiver with that USB serial number, wherever it is plugged in",
                                    readAddress,
                                    makePort,
                                    sameReceiver,
                                    addressLength,
                                    nullptr,
                                    findIn};

}  // namespace quillmate
