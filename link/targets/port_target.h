#pragma once
// What a person names as a session's port, read once where it was named (the command line,
// the window's selector, the station's arrivals) and carried as it is to the line: Auto,
// which the session looks up afresh at each Start, a COM port of this system, a serial device
// of this system outside the COM numbers, an address of one of the transports
// (link/targets/transports.h: a port another machine serves over RFC 2217), or a receiver this
// program plays itself. The system's own kinds stay here; a transport is a row of its table,
// so that a new one adds no kind.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "link/port/transport.h"

namespace quillmate {

class PortTarget {
public:
    static PortTarget automatic() { return PortTarget(Automatic{}); }
    // COM n opens the line's port index n - 1 (0..255).
    static PortTarget comPort(int number) { return PortTarget(number); }
    // An address the transport read (Transport::read), as it said it.
    static PortTarget addressed(const Transport& transport, std::string address) {
        return PortTarget(Address{&transport, std::move(address)});
    }
    // A serial device the COM numbers do not reach (/dev/ttyAMA0, /dev/pts/200), by its
    // resolved path.
    static PortTarget devicePort(std::string path) { return PortTarget(DevicePath{std::move(path)}); }
    // A receiver this program plays itself on a port of its own, where the system has no
    // pseudo-terminal to put it on: named by a name no port of the system can have.
    static PortTarget builtIn(std::string name) { return PortTarget(BuiltIn{std::move(name)}); }

    bool isAutomatic() const { return std::holds_alternative<Automatic>(where_); }
    // Auto, COM ports and a receiver looked up at each open (usb:SERIAL) open on the system's
    // serial port, by index; any other target on a port of its own, bound to its address or
    // its device.
    bool opensByIndex() const {
        return isAutomatic() || comNumber().has_value() || (transport() && transport()->findIn);
    }
    std::optional<int> comNumber() const;
    // The transport of an address; null for the system's own kinds.
    const Transport* transport() const {
        const Address* address = std::get_if<Address>(&where_);
        return address ? address->transport : nullptr;
    }
    const std::string* devicePath() const {
        const DevicePath* device = std::get_if<DevicePath>(&where_);
        return device ? &device->path : nullptr;
    }

    // How the log, the progress line, the summary, the report and the trace's file name it:
    // "Auto", "COM5", "/dev/ttyAMA0", an address ("rfc2217://host:port") or a built-in
    // receiver's name.
    std::string name() const;

    bool operator==(const PortTarget& other) const { return name() == other.name(); }

private:
    struct Automatic {};
    struct Address {
        const Transport* transport;
        std::string text;
    };
    struct DevicePath {
        std::string path;
    };
    struct BuiltIn {
        std::string name;
    };
    template <typename Where>
    explicit PortTarget(Where where) : where_(std::move(where)) {}

    std::variant<Automatic, int, DevicePath, BuiltIn, Address> where_;
};

// The one reading of a port's name for every front end: "Auto" (any case), a COM name
// ("COM5", "COM5:", "com5", "5"; 1..255), a device of the COM table (symlinks followed), a
// path to any other serial device of this system (symlinks followed) or an address of a
// transport (rfc2217://HOST:PORT), blanks around it ignored. Nothing when the text names no
// port; why then starts with the text as given ("COM0: COM numbers run from COM1 to
// COM255", "/etc/passwd: /etc/passwd is not a serial device").
std::optional<PortTarget> resolvePortTarget(std::string_view text, std::string& why);

}  // namespace quillmate
