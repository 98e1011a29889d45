/*
 * Builds the port list by walking the tty class folder and then the pts folder, passing each name
 * to one lambda that fills in a ListedPort. That lambda takes the COM number from the shared
 * table, the USB identity from sysfs and the state from the open files, permissions included. No
 * port is opened for this. A folder that cannot be read adds no ports, and the result is sorted at
 * the end.
 */
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "link/discovery/linux/port_list.h"
#include "link/discovery/com_port_table.h"
#include "link/discovery/holder_remedy.h"
#include "link/discovery/linux/open_files.h"
#include "link/discovery/simulated_ports.h"

namespace quillmate {
namespace fs = std::filesystem;
namespace {

std::string firstLine(const fs::path& file) {
    // A missing file reads as an empty line, so an attribute the device lacks leaves its field
    // empty.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string kindOf(const std::string& name) {
    if (name.starts_with("ttyACM")) return "USB ACM";
    if (name.starts_with("ttyUSB")) return "USB serial";
    if (name.starts_with("ttyS")) return "built-in";
    return "pseudo-terminal";
}

// The USB device a tty belongs to: the nearest folder above its device with an idVendor.
void readUsbIdentity(const fs::path& ttyEntry, ListedPort& port) {
    std::error_code error;
    // The link is resolved first, so that parent_path climbs the real device tree and not the
    // class folder.
    fs::path at = fs::canonical(ttyEntry / "device", error);
    // For an ACM port the start may be .../1-1.4/1-1.4:1.0, the interface, which has no idVendor;
    // one step up, 1-1.4 has it and becomes usbLocation. The climb ends after six folders or at
    // the root, leaving the USB fields empty.
    for (int up = 0; !error && up < 6 && !at.empty() && at != at.root_path(); ++up, at = at.parent_path()) {
        if (!fs::exists(at / "idVendor", error)) continue;
        port.usbId = firstLine(at / "idVendor") + ":" + firstLine(at / "idProduct");
        port.manufacturer = firstLine(at / "manufacturer");
        port.product = firstLine(at / "product");
        port.usbSerial = firstLine(at / "serial");
        port.usbLocation = at.filename().string();
        return;
    }
}

std::string stateOf(const fs::path& device, const fs::path& proc) {
    // The same holders as an open refuses: whoever plays a pseudo-terminal's master is the
    // device, not its user.
    const DeviceHolders holders = holdersOf(device, proc);
    // A holder is reported ahead of missing permission, so a port that is both shows as busy.
    if (!holders.users.empty()) return "busy: held by " + holders.users.front() + holderRemedy(holders.users.front());
    // The added space ends the program's name: "quillmate-sim (pid 42)" matches, a longer name
    // that begins the same does not.
    if (holders.players.size() == 1 && holders.players.front().starts_with(std::string(kSimulatorProgramName) + " "))
        return "simulated receiver: " + holders.players.front();
    if (access(device.c_str(), R_OK | W_OK) != 0) {
        struct stat status {};
        // getgrgid gives null for a group without an entry; the text then says "device's".
        const group* owner = stat(device.c_str(), &status) == 0 ? getgrgid(status.st_gid) : nullptr;
        return std::string("no permission: join the ") + (owner ? owner->gr_name : "device's") + " group";
    }
    return "free";
}

}  // namespace

std::vector<ListedPort> listSerialPorts(const SystemRoots& roots) {
    std::vector<ListedPort> ports;
    const auto add = [&](const std::string& name, const fs::path& sysEntry) {
        const std::string device = "/dev/" + name;
        const auto com = comNumberOfDevice(device);
        // A name without a COM number is left out of the list.
        if (!com) return;
        ListedPort port;
        port.com = *com;
        port.device = device;
        port.kind = kindOf(name);
        if (!sysEntry.empty()) readUsbIdentity(sysEntry, port);
        // The port keeps its /dev name, but its state is read under roots.dev: /dev/pts/3 becomes
        // pts/3 below that root.
        port.state = stateOf(roots.dev / fs::path(device).lexically_relative("/dev"), roots.proc);
        ports.push_back(std::move(port));
    };
    std::error_code error;
    for (fs::directory_iterator entry(roots.ttyClass, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Built-in ports are listed only where hardware answers (a type other than 0, unknown).
        if (name.starts_with("ttyS") && firstLine(entry->path() / "type") == "0") continue;
        if (name.starts_with("ttyS") || name.starts_with("ttyUSB") || name.starts_with("ttyACM")) add(name, entry->path());
    }
    // Constructing this iterator sets error afresh, so a failed tty walk does not stop this one.
    // The empty path passed to add skips the USB lookup.
    for (fs::directory_iterator entry(roots.dev / "pts", error), end; !error && entry != end; entry.increment(error))
        add("pts/" + entry->path().filename().string(), {});
    // Directory order is unspecified.
    std::sort(ports.begin(), ports.end(), [](const ListedPort& a, const ListedPort& b) { return a.com < b.com; });
    return ports;
}

std::vector<ListedPort> listSerialPorts() { return listSerialPorts(SystemRoots{}); }

}  // namespace quillmate
