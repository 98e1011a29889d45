/*
 * Translates between COM numbers and Linux device paths through one table, and words the reason
 * when a path has no number or cannot be used. Text that is not a COM name goes through
 * deviceNamedBy, which follows symlinks, so a link gets the number of the device it leads to. A
 * device the table does not hold can still be accepted by serialDeviceOutsideTable, which looks at
 * the file itself. Files are only looked at here, and no port is opened.
 */
#include "link/discovery/com_port_table.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "link/discovery/port_text.h"
#include "link/discovery/echoed_value.h"
#include "link/discovery/linux/tty_devices.h"

namespace quillmate {
namespace {

struct ComRange {
    int firstCom;
    int count;
    std::string_view devicePrefix;
    std::string_view note;
};

// The ranges join without gap or overlap (1-32, 33-64, 65-96, 97-255), so a number falls in one
// range at most. A changed count moves the firstCom of the ranges after it, and with them the
// numbers users know.
constexpr std::array<ComRange, 4> kComRanges = {{
    {1, 32, "/dev/ttyS", ""},
    {33, 32, "/dev/ttyUSB", ""},
    {65, 32, "/dev/ttyACM", ""},
    {97, 159, "/dev/pts/", " (pseudo-terminals: the simulated receiver)"},
}};

std::string makeTableText() {
    std::string text;
    for (const ComRange& range : kComRanges) {
        // Both ends are inclusive: 33 + 32 - 1 gives COM33-COM64, beside units 0 to 31.
        const int lastCom = range.firstCom + range.count - 1;
        if (!text.empty()) text += '\n';
        text += "COM" + std::to_string(range.firstCom) + "-COM" + std::to_string(lastCom) + ": " +
                std::string(range.devicePrefix) + "0-" + std::string(range.devicePrefix) +
                std::to_string(range.count - 1) + std::string(range.note);
    }
    // Past the table a serial device still opens, named by its path wherever a COM name would stand.
    return text + "\nany other serial device (/dev/ttyAMA0, /dev/rfcomm0, /dev/ttyACM32, /dev/pts/159, ...): by its path";
}

// Why nothing is at path, after its name (empty when something is). A device of the table
// that is absent is not asked about here: it keeps its number, and its open says that it is
// not plugged in.
std::string whyAbsent(std::string_view devicePath) {
    namespace fs = std::filesystem;
    const fs::path path(devicePath);
    std::error_code error;
    const fs::file_status link = fs::symlink_status(path, error);
    if (!fs::exists(link)) return " does not exist";
    if (!fs::is_symlink(link)) return {};
    (void)fs::status(path, error);
    // symlink_status above looked at the link itself; this error comes from following it, which is
    // how a loop and a dangling link are told apart.
    if (error == std::errc::too_many_symbolic_link_levels) return " is a symlink loop: it leads back to itself";
    if (error == std::errc::no_such_file_or_directory) {
        const fs::path target = fs::read_symlink(path, error);
        return " is a symlink to " + echoed(target.string()) + ", which does not exist";
    }
    return {};
}

}  // namespace

// The unit is the distance from the range's first number: 40 lies in 33-64, so it gives
// /dev/ttyUSB7. Numbers outside 1-255 give nullopt. Whether the device exists is not checked.
std::optional<std::string> comDevicePath(int comNumber) {
    for (const ComRange& range : kComRanges)
        if (comNumber >= range.firstCom && comNumber < range.firstCom + range.count)
            return std::string(range.devicePrefix) + std::to_string(comNumber - range.firstCom);
    return std::nullopt;
}

// The reverse of comDevicePath, on the text alone: /dev/ttyACM2 gives 65 + 2 = 67. Symlinks have
// to be resolved before the call.
std::optional<int> comNumberOfDevice(std::string_view devicePath) {
    for (const ComRange& range : kComRanges) {
        if (!devicePath.starts_with(range.devicePrefix)) continue;
        const std::string_view digits = devicePath.substr(range.devicePrefix.size());
        int unit = -1;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), unit);
        // The whole rest of the path must be one number that fits an int. A leading zero is
        // refused because ttyUSB03 is another file name than ttyUSB3, and two names must not share
        // a number.
        if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty() ||
            (digits.size() > 1 && digits[0] == '0'))
            continue;
        if (unit >= 0 && unit < range.count) return range.firstCom + unit;
    }
    return std::nullopt;
}

std::string deviceNamedBy(std::string_view text) {
    const std::filesystem::path path(text);
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    // canonical fails for a path that does not exist, so an unplugged device falls back to its
    // tidied text: /dev/../dev/ttyUSB3 still becomes /dev/ttyUSB3 and keeps COM36.
    return error ? path.lexically_normal().string() : real.string();
}

std::optional<int> comNumberNamedBy(std::string_view text) {
    text = withoutBlanks(text);
    // A COM name is tried first, so it wins over a file of the same name in the current folder.
    if (auto com = comNumberOfName(text)) return com;
    if (text.empty()) return std::nullopt;
    return comNumberOfDevice(deviceNamedBy(text));
}

std::string whyNoComNumber(std::string_view devicePath) {
    const std::string device = echoed(devicePath);
    for (const ComRange& range : kComRanges)
        if (devicePath.starts_with(range.devicePrefix) && range.devicePrefix == "/dev/pts/")
            // A busy machine: the system hands out the lowest free pseudo-terminal.
            return device + " has no COM number: the table gives them to " + std::string(range.devicePrefix) + "0 to " +
                   std::string(range.devicePrefix) + std::to_string(range.count - 1) +
                   " only, and all of those are taken; close some terminals, then start the simulated receiver again";
    return device + " is not in the COM port table (see --help)";
}

std::optional<std::string> serialDeviceOutsideTable(std::string_view text, std::string& why) {
    const std::string device = deviceNamedBy(text);
    // A bare word is a port name the table does not know, not a file of the current folder.
    if (text.find('/') == std::string_view::npos) {
        why = whyNoComNumber(device);
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) {
        // errno is saved before whyAbsent runs, since its file system calls can overwrite it.
        const int error = errno;
        const bool leadsNowhere = error == ENOENT || error == ENOTDIR || error == ELOOP;
        const std::string missing = whyAbsent(device);
        why = echoed(device) + (!missing.empty() ? missing
                                : leadsNowhere  ? std::string(" does not exist")
                                                : ": " + std::string(std::strerror(error)));
        return std::nullopt;
    }
    if (!isSerialDevice(status)) {
        why = echoed(device) + " is not a serial device";
        return std::nullopt;
    }
    return device;
}

std::string_view comPortTableText() {
    // Built on the first call and kept for the rest of the run, which is what lets the returned
    // view outlive the call.
    static const std::string text = makeTableText();
    return text;
}

}  // namespace quillmate
