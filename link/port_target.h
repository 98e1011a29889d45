#pragma once
// What a person names as a session's port, read once where it was named (the command line,
// the window's selector, the station's arrivals) and carried as it is to the line: Auto,
// which the session looks up afresh at each Start, a COM port of this system, a serial device
// of this system outside the COM numbers, a port another machine serves over RFC 2217, or a
// receiver this program plays itself.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "link/network/network_address.h"

namespace quillmate {

class PortTarget {
public:
    static PortTarget automatic() { return PortTarget(Automatic{}); }
    // COM n opens the line's port index n - 1 (0..255).
    static PortTarget comPort(int number) { return PortTarget(number); }
    static PortTarget networkPort(NetworkAddress address) { return PortTarget(std::move(address)); }
    // A serial device the COM numbers do not reach (/dev/ttyAMA0, /dev/pts/200), by its
    // resolved path.
    static PortTarget devicePort(std::string path) { return PortTarget(DevicePath{std::move(path)}); }
    // A receiver this program plays itself on a port of its own, where the system has no
    // pseudo-terminal to put it on: named by a name no port of the system can have.
    static PortTarget builtIn(std::string name) { return PortTarget(BuiltIn{std::move(name)}); }

    bool isAutomatic() const { return std::holds_alternative<Automatic>(where_); }
    // Auto and COM ports open on the system's serial port, by index; any other target on a
    // port of its own, bound to its address or its device.
    bool opensByIndex() const { return isAutomatic() || comNumber().has_value(); }
    std::optional<int> comNumber() const;
    const NetworkAddress* networkAddress() const { return std::get_if<NetworkAddress>(&where_); }
    const std::string* devicePath() const {
        const DevicePath* device = std::get_if<DevicePath>(&where_);
        return device ? &device->path : nullptr;
    }

    // How the log, the progress line, the summary, the report and the trace's file name it:
    // "Auto", "COM5", "/dev/ttyAMA0", "rfc2217://host:port" or a built-in receiver's name.
    std::string name() const;

    bool operator==(const PortTarget& other) const { return name() == other.name(); }

private:
    struct Automatic {};
    struct DevicePath {
        std::string path;
    };
    struct BuiltIn {
        std::string name;
    };
    template <typename Where>
    explicit PortTarget(Where where) : where_(std::move(where)) {}

    std::variant<Automatic, int, NetworkAddress, DevicePath, BuiltIn> where_;
};

// The one reading of a port's name for every front end: "Auto" (any case), a COM name
// ("COM5", "COM5:", "com5", "5"; 1..255), a device of the COM table (symlinks followed), a
// path to any other serial device of this system (symlinks followed) or rfc2217://HOST:PORT,
// blanks around it ignored. Nothing when the text names no port; why then starts with the
// text as given ("COM0: COM numbers run from COM1 to COM255", "/etc/passwd: /etc/passwd is
// not a serial device").
std::optional<PortTarget> resolvePortTarget(std::string_view text, std::string& why);

}  // namespace quillmate
