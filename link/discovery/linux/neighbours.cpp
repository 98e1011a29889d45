/*
 * Looks for what on this machine could disturb a receiver's port: ModemManager, brltty and gpsd,
 * missing permissions, and sandboxes or WSL. Each check reads files under the paths of
 * NeighbourRoots and appends worded findings with a remedy where there is one. receiverFindings
 * first ties the tty to its USB device, whose vendor and product are then matched against udev
 * rules; without a USB device only the permissions are checked. What cannot be read is mostly
 * reported as unknown rather than taken as absent, so helpers keep "could not read" apart from
 * "read and found nothing".
 */
#include "link/discovery/linux/neighbours.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "link/discovery/holder_remedy.h"
#include "os/linux/system_bus.h"

namespace quillmate {
namespace fs = std::filesystem;
namespace {

// A file that cannot be opened gives nullopt and an empty one gives an empty list. matchingRule
// depends on the difference: the first makes its answer unknown, the second is simply a file
// without a match.
std::optional<std::vector<std::string>> linesOf(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Unreadable and empty both come back as an empty string, so this suits callers that treat the two
// alike.
std::string firstLine(const fs::path& file) {
    const auto lines = linesOf(file);
    return lines && !lines->empty() ? lines->front() : std::string();
}

std::string lowered(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The names of the running programs, as /proc's comm files say them; nothing when /proc
// cannot be read.
std::optional<std::set<std::string>> runningPrograms(const fs::path& proc) {
    std::error_code error;
    fs::directory_iterator entry(proc, error);
    if (error) return std::nullopt;
    std::set<std::string> names;
    for (const fs::directory_iterator end; entry != end; entry.increment(error)) {
        const std::string pid = entry->path().filename().string();
        // Only the folders named by a number are processes; /proc also holds entries such as sys
        // and self.
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        // A process can end between the listing and this read. Its comm then reads as empty and it
        // is left out.
        if (const std::string comm = firstLine(entry->path() / "comm"); !comm.empty()) names.insert(comm);
    }
    // A listing that broke off is dropped whole: a name missing from a partial set would be taken
    // for a program that is not running.
    if (error) return std::nullopt;
    return names;
}

// The USB device a tty belongs to: the nearest folder above its interface with an idVendor.
struct UsbDevice {
    fs::path folder;     // its sysfs name is the bus and port path, 1-1.4
    fs::path interface;  // the interface the tty hangs on
    std::string vendor;  // 4 hex digits, as sysfs writes them
    std::string product;
};
std::optional<UsbDevice> usbDeviceOf(const fs::path& ttyEntry) {
    std::error_code error;
    // A tty without a device link, such as a pseudo-terminal, sets error here. The loop then never
    // starts and the result is nullopt.
    const fs::path interface = fs::canonical(ttyEntry / "device", error);
    fs::path at = interface;
    // Climbs at most six folders and stops below the root. From .../1-1.4/1-1.4:1.0 the first
    // folder has no idVendor and its parent 1-1.4 does, so that parent is the device.
    for (int up = 0; !error && up < 6 && !at.empty() && at != at.root_path(); ++up, at = at.parent_path())
        if (fs::exists(at / "idVendor", error))
            return UsbDevice{at, interface, lowered(firstLine(at / "idVendor")), lowered(firstLine(at / "idProduct"))};
    return std::nullopt;
}

// How many ttys the USB device carries: ModemManager treats a device with one port apart.
int serialPortsOf(const UsbDevice& usb, const fs::path& ttyClass) {
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator entry(ttyClass, error), end; !error && entry != end; entry.increment(error)) {
        // Each entry gets its own error code. Many ttys have no device link, and sharing the
        // loop's code would end the count at the first of them.
        std::error_code noDevice;
        const fs::path device = fs::canonical(entry->path() / "device", noDevice);
        // The added slash keeps a neighbour out: without it, folder 1-1.1 would also count the
        // ttys of 1-1.10.
        if (!noDevice && device.string().starts_with(usb.folder.string() + "/")) ++count;
    }
    return count;
}

// The rules files udev would read whose name holds word, earlier folders hiding later files of
// the same name (so a link to /dev/null in /etc masks a packaged rule: it reads as empty).
struct RuleFiles {
    std::vector<fs::path> files;
    bool unknown = false;
};
// The order of folders decides precedence, since seen is shared by all of them and the first file
// of a name wins. The result keeps that order, with the files of one folder sorted by name.
RuleFiles ruleFilesNamed(const std::string& word, const std::vector<fs::path>& folders) {
    RuleFiles found;
    std::set<std::string> seen;
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::directory_iterator entry(folder, error);
        // A folder that is not there holds no rules, so it leaves the answer known. Other errors,
        // including one in the middle of the listing, set unknown, and the files listed so far are
        // still used.
        if (error == std::errc::no_such_file_or_directory) continue;
        std::vector<fs::path> here;
        for (const fs::directory_iterator end; !error && entry != end; entry.increment(error)) here.push_back(entry->path());
        if (error) found.unknown = true;
        // Directory order is unspecified; sorting makes the rule that gets reported the same on
        // each run.
        std::sort(here.begin(), here.end());
        for (const fs::path& file : here) {
            const std::string name = file.filename().string();
            if (name.ends_with(".rules") && seen.insert(name).second && name.find(word) != std::string::npos)
                found.files.push_back(file);
        }
    }
    return found;
}

// Whether a rule line names this vendor and product: ATTRS{idVendor}=="0403" with
// ATTRS{idProduct}=="6001", or ENV{PRODUCT}=="403/6001/*" (hex without leading zeros).
bool lineMatches(const std::string& line, const UsbDevice& usb) {
    // The line is lowered because rules may write hex digits in either case, while usb already
    // holds lower case. The patterns searched for below are therefore lower case too.
    const std::string text = lowered(line);
    if (text.find_first_not_of(" \t") == std::string::npos || text[text.find_first_not_of(" \t")] == '#') return false;
    const auto withoutZeros = [](const std::string& hex) {
        const std::size_t first = hex.find_first_not_of('0');
        // 0403 becomes 403, and 0000 becomes 0 rather than an empty string.
        return first == std::string::npos ? std::string("0") : hex.substr(first);
    };
    // For 0403:6001 this looks for product}=="403/6001/. The closing slash ends the product
    // number, so 6001 does not match a longer one, and whatever revision follows is accepted.
    if (text.find("product}==\"" + withoutZeros(usb.vendor) + "/" + withoutZeros(usb.product) + "/") != std::string::npos)
        return true;
    // Both ids must stand on the same line. The search starts at the attribute's name, so ATTR{
    // and ATTRS{ both match.
    return text.find("idvendor}==\"" + usb.vendor + "\"") != std::string::npos &&
           text.find("idproduct}==\"" + usb.product + "\"") != std::string::npos;
}

// The first rules file of the word's that matches the device; unknown when one could not be read.
struct RuleMatch {
    fs::path file;  // empty: none matches
    bool unknown = false;
};
// A match ends the search and is returned even when something earlier was unreadable, so callers
// look at file first and at unknown only when file is empty.
RuleMatch matchingRule(const std::string& word, const UsbDevice& usb, const std::vector<fs::path>& folders) {
    const RuleFiles files = ruleFilesNamed(word, folders);
    RuleMatch match{{}, files.unknown};
    for (const fs::path& file : files.files) {
        const auto lines = linesOf(file);
        if (!lines) {
            // The search goes on, because a later file that can be read may still give a definite
            // match.
            match.unknown = true;
            continue;
        }
        if (std::any_of(lines->begin(), lines->end(), [&](const std::string& line) { return lineMatches(line, usb); }))
            return {file, match.unknown};
    }
    return match;
}

// The last flag marks a question that could not be answered; vanishingFindings drops findings that
// carry it.
PathFinding unknownFinding(std::string text) { return {std::move(text), false, true}; }

// Whether ModemManager runs: its process in /proc, or its name on the system bus (which sees
// past a sandbox's /proc). Not known when /proc shows none and the bus cannot be asked.
struct ModemManagerState {
    std::optional<bool> runs;
    std::string unknownWhy;
};
// Seeing the process in /proc settles it, but not seeing it does not, so the bus is asked next.
// runs stays empty only when the bus gives no answer either, and unknownWhy then tells what was
// tried.
ModemManagerState modemManagerRuns(const std::optional<std::set<std::string>>& programs, const NeighbourRoots& roots) {
    if (programs && programs->contains("ModemManager")) return {true, {}};
    // This text stands when roots carries no function for asking the bus; otherwise the function
    // receives it by reference and can put its own reason there.
    std::string problem = "the system bus is not known";
    const std::optional<bool> onBus = roots.modemManagerOnBus ? roots.modemManagerOnBus(problem) : std::nullopt;
    if (onBus) return {*onBus, {}};
    return {std::nullopt, (programs ? roots.proc.string() + " shows none, and " : roots.proc.string() + " cannot be read, and ") +
                              problem};
}

void checkModemManager(const fs::path& ttyEntry, const UsbDevice& usb, const std::optional<std::set<std::string>>& programs,
                       const NeighbourRoots& roots, std::vector<PathFinding>& findings) {
    // Its default filter probes a CDC-ACM device whose interface speaks AT commands (protocol
    // 1) and that carries more than one serial port, unless udev tells it to keep away: for
    // any other device whether it runs does not matter.
    const bool speaksAt = ttyEntry.filename().string().starts_with("ttyACM") && firstLine(usb.interface / "bInterfaceProtocol") == "01";
    const int ports = serialPortsOf(usb, roots.sys / "class/tty");
    if (!speaksAt || ports < 2) return;
    const ModemManagerState running = modemManagerRuns(programs, roots);
    // Only a definite "not running" ends the check; an unknown state goes on to a finding.
    if (running.runs.has_value() && !*running.runs) return;
    // The dev file holds the device's major and minor number, and udev names its record after
    // them: 166:0 leads to the file c166:0. Without the number there is no record to read, which
    // is handled like a missing one.
    const std::string numbers = firstLine(ttyEntry / "dev");
    const auto properties = numbers.empty() ? std::nullopt : linesOf(roots.udevData / ("c" + numbers));
    // The property must be the whole line. It is looked at before the findings are made, so a
    // device udev has marked gives none, even when it is unknown whether ModemManager runs.
    if (properties && std::find(properties->begin(), properties->end(), "E:ID_MM_DEVICE_IGNORE=1") != properties->end()) return;
    // What is not ruled out is the probe: each of these warns before a session.
    const std::string keepAway = "keep it away: quillmate-cli --udev-rule (install it as the README says)";
    // The cases go from least to most known: whether it runs is unknown, it runs but udev's record
    // is missing, and it runs with a record that lacks the ignore mark. Only the last is reported
    // as certain.
    if (!running.runs) {
        findings.push_back({"whether ModemManager runs is unknown (" + running.unknownWhy +
                                "): if it does, it probes the receiver with AT commands (its interface declares them, and it "
                                "has " + std::to_string(ports) + " serial ports), and a probe during a re-flash breaks the "
                                "transfer; " + keepAway,
                            true, true});
    } else if (!properties) {
        findings.push_back({"ModemManager is running and udev's database (" + roots.udevData.string() +
                                ") has no entry for the receiver, so whether it keeps away is unknown: a probe during a "
                                "re-flash breaks the transfer; " + keepAway,
                            true, true});
    } else {
        findings.push_back({"ModemManager would probe it with AT commands (its interface declares them, and it has " +
                                std::to_string(ports) +
                                " serial ports): a probe during a re-flash breaks the transfer and can leave the module "
                                "without firmware; " + keepAway,
                            true, false});
    }
}

// Uses only the vendor and product of usb, which lets vanishingFindings call it for a device that
// is already gone.
void checkBrltty(const UsbDevice& usb, const NeighbourRoots& roots, std::vector<PathFinding>& findings) {
    const RuleMatch rule = matchingRule("brltty", usb, roots.rulesFolders);
    if (!rule.file.empty()) {
        // A rule in the administrator's own folder cannot be masked there by its own name:
        // udev reads only files ending in .rules, so it is set aside instead.
        const bool ownFolder = !roots.rulesFolders.empty() && rule.file.parent_path() == roots.rulesFolders.front();
        const std::string remedy =
            ownFolder ? "set the rule aside: sudo mv " + rule.file.string() + " " + rule.file.string() + ".disabled"
                      : "mask the rule: sudo ln -s /dev/null /etc/udev/rules.d/" + rule.file.filename().string();
        findings.push_back({"brltty's rule " + rule.file.string() + " claims " + usb.vendor + ":" + usb.product +
                                ": brltty takes the interface away within seconds of a plug-in, so the port vanishes "
                                "during a re-flash; " + remedy + " && sudo udevadm control --reload, then re-plug",
                            true, false});
    } else if (rule.unknown) {
        findings.push_back(unknownFinding("whether a brltty rule claims " + usb.vendor + ":" + usb.product +
                                          " is unknown (a udev rules folder or file cannot be read): brltty would take "
                                          "the port away during a re-flash"));
    }
}

void checkGpsd(const UsbDevice& usb, const std::optional<std::set<std::string>>& programs, const NeighbourRoots& roots,
               std::vector<PathFinding>& findings) {
    const RuleMatch rule = matchingRule("gpsd", usb, roots.rulesFolders);
    if (!rule.file.empty()) {
        // A null programs must be tested before it is used: it means /proc could not be listed,
        // not that gpsd is absent.
        const std::string running = !programs ? "whether gpsd runs now is unknown"
                                    : programs->contains("gpsd") ? "gpsd is running"
                                                                 : "gpsd starts at the plug-in";
        findings.push_back({"gpsd's rule " + rule.file.string() + " hands " + usb.vendor + ":" + usb.product +
                                " to gpsd (" + running +
                                "): gpsd holds the port, so a re-flash cannot open it; stop it for the re-flash: " +
                                std::string(kStopGpsd),
                            false, false});
    } else if (rule.unknown) {
        // Reached only when no readable rule matched, so an unreadable folder does not hide a rule
        // that was found.
        findings.push_back(unknownFinding("whether a gpsd rule takes " + usb.vendor + ":" + usb.product +
                                          " is unknown (a udev rules folder or file cannot be read): gpsd would hold "
                                          "the port a re-flash needs"));
    }
}

// This process's identity as its /proc status says it.
struct Identity {
    long uid = -1;  // effective
    std::set<long> groups;
};
std::optional<Identity> identityOf(const fs::path& proc) {
    const auto lines = linesOf(proc / "self/status");
    if (!lines) return std::nullopt;
    Identity identity;
    for (const std::string& line : *lines) {
        // Skips the label up to the colon. In a line without one, find gives npos, npos + 1 wraps
        // to 0, and the whole line is kept; it matches none of the labels below.
        std::istringstream fields(line.substr(line.find(':') + 1));
        long real = -1;
        long effective = -1;
        // The line lists the real id first and the effective one second, and the effective one
        // decides access: "Uid: 1000 0 0 0" gives uid 0.
        if (line.starts_with("Uid:") && fields >> real >> effective) identity.uid = effective;
        // The effective group joins the supplementary ones in one set, since access through either
        // counts the same.
        if (line.starts_with("Gid:") && fields >> real >> effective) identity.groups.insert(effective);
        if (line.starts_with("Groups:"))
            for (long group = 0; fields >> group;) identity.groups.insert(group);
    }
    // A status without a readable Uid line is as useless as no status, so callers see the same
    // nullopt.
    if (identity.uid < 0) return std::nullopt;
    return identity;
}

// A field of the colon-separated line of file whose third field is id (the group or user file).
std::optional<std::vector<std::string>> entryWithId(const fs::path& file, long id) {
    // There are three outcomes: nullopt when the file cannot be read, an empty list when no line
    // has the id, and otherwise the fields of the first line that has it.
    const auto lines = linesOf(file);
    if (!lines) return std::nullopt;
    for (const std::string& line : *lines) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ':');) fields.push_back(field);
        if (fields.size() >= 3 && fields[2] == std::to_string(id)) {
            // getline yields no field after a final colon, so "dialout:x:20:" splits into three.
            // The empty fourth is added back to let checkPermissions read it as an empty member
            // list.
            if (line.ends_with(":")) fields.emplace_back();
            return fields;
        }
    }
    return std::vector<std::string>{};
}

std::string octal(unsigned mode) {
    std::ostringstream text;
    // The mask drops the file type bits: a character device with st_mode 020660 prints as 0660.
    text << '0' << std::oct << (mode & 07777);
    return text.str();
}

// devicePath is used for the messages and device for the look at the file, which lies under
// roots.dev. At most one finding is added, and none when the device can be opened.
void checkPermissions(const std::string& devicePath, const fs::path& device, bool isUsb, const NeighbourRoots& roots,
                      std::vector<PathFinding>& findings) {
    struct stat status {};
    if (stat(device.c_str(), &status) != 0) {
        findings.push_back(errno == ENOENT ? PathFinding{devicePath + " is not there: nothing to re-flash; plug the receiver in "
                                                                      "(quillmate-cli --list-ports shows what is)",
                                                         false, false}
                                           : unknownFinding("whether this process may open " + devicePath +
                                                            " is unknown (it cannot be looked at)"));
        return;
    }
    const auto groupEntry = entryWithId(roots.groupFile, static_cast<long>(status.st_gid));
    // Falls back to the number when the group has no name or the group file cannot be read.
    const std::string group = groupEntry && !groupEntry->empty() ? (*groupEntry)[0] : std::to_string(status.st_gid);
    const std::string owned = devicePath + " (group " + group + ", mode " + octal(status.st_mode) + ")";
    const auto identity = identityOf(roots.proc);
    if (!identity) {
        findings.push_back(unknownFinding("whether this process may open " + owned + " is unknown (" +
                                          (roots.proc / "self/status").string() + " cannot be read)"));
        return;
    }
    const bool isOwner = identity->uid == static_cast<long>(status.st_uid);
    const bool inGroup = identity->groups.contains(static_cast<long>(status.st_gid));
    // Only one class of bits applies, as in the kernel: an owner is judged by the owner bits even
    // when the group bits would grant more. With mode 0660 a group member gets 066, whose low
    // digit is 6, and an outsider gets 0 there.
    const unsigned granted = isOwner ? (status.st_mode >> 6) : inGroup ? (status.st_mode >> 3) : status.st_mode;
    // Both reading (4) and writing (2) are needed, so read access alone does not pass. Root passes
    // whatever the mode says.
    bool mayOpen = identity->uid == 0 || (granted & 06) == 06;
    // An access list (udev's uaccess tag) grants more than the mode shows: the kernel knows,
    // when the identity read is this process's own.
    if (!mayOpen && identity->uid == static_cast<long>(geteuid())) mayOpen = access(device.c_str(), R_OK | W_OK) == 0;
    if (mayOpen) return;
    // Without read and write for the group, joining it would not help, so this case comes before
    // the advice about membership.
    if ((status.st_mode & 060) != 060) {
        // A rule is made from a USB identity; a device without one is given a group by hand.
        findings.push_back({"this process may not open " + owned + ": a re-flash cannot reach the receiver; " +
                                (isUsb ? std::string("a rule gives the logged-in user access: quillmate-cli --udev-rule "
                                                     "(install it as the README says)")
                                       : "give it the dialout group: sudo chgrp dialout " + devicePath + " && sudo chmod 660 " +
                                             devicePath + ", then join the group"),
                            false, false});
        return;
    }
    const auto user = entryWithId(roots.passwdFile, identity->uid);
    const std::string userName = user && !user->empty() ? (*user)[0] : std::string();
    bool listed = false;
    if (groupEntry && groupEntry->size() >= 4 && !userName.empty()) {
        std::istringstream members((*groupEntry)[3]);
        // Names are compared whole between commas, so user "ann" is not found in "joanne,annette".
        for (std::string member; std::getline(members, member, ',');) listed = listed || member == userName;
    }
    // The file lists the user, yet the identity lacks the group: a process keeps the groups it was
    // started with. Joining again would change nothing, hence the different advice.
    if (listed) {
        findings.push_back({"this process may not open " + owned + ": " + roots.groupFile.string() + " lists " + userName +
                                " in " + group +
                                ", but this login's processes started before that; log in again (or run it under newgrp " +
                                group + ")",
                            false, false});
    } else {
        findings.push_back({"this process may not open " + owned + ": a re-flash cannot reach the receiver; join the group: "
                                "sudo usermod -aG " + group + " $USER, then log in again",
                            false, !groupEntry.has_value()});
    }
}

}  // namespace

NeighbourRoots systemNeighbourRoots() {
    NeighbourRoots roots;
    // Only variables that are set are copied, so a missing key means unset, and the checks test
    // for the key alone.
    for (const char* name : {"FLATPAK_ID", "SNAP", "SNAP_NAME"})
        if (const char* value = std::getenv(name)) roots.environment[name] = value;
    // Only stored here. The bus is asked when modemManagerRuns calls it, which happens only for a
    // device that could be probed and when /proc did not show the process.
    roots.modemManagerOnBus = [](std::string& problem) { return ownedOnSystemBus(kModemManagerBusName, kSystemBusLimit, problem); };
    return roots;
}

std::vector<PathFinding> systemFindings(const NeighbourRoots& roots) {
    std::vector<PathFinding> findings;
    if (const auto flatpak = roots.environment.find("FLATPAK_ID"); flatpak != roots.environment.end())
        findings.push_back({"running inside Flatpak (" + flatpak->second +
                                "): serial devices reach it only with --device=all, and a receiver that re-enumerates "
                                "during a re-flash may be lost; give it the devices: flatpak override --user "
                                "--device=all " + flatpak->second,
                            false, false});
    if (roots.environment.contains("SNAP")) {
        const auto name = roots.environment.find("SNAP_NAME");
        // SNAP alone proves the sandbox; the name only fills in the message.
        const std::string snap = name != roots.environment.end() ? name->second : "the snap";
        findings.push_back({"running inside a snap (" + snap +
                                "): serial devices reach it only through a connected serial-port or raw-usb "
                                "interface; see which are connected: snap connections " + snap,
                            false, false});
    }
    std::string release = lowered(firstLine(roots.proc / "sys/kernel/osrelease"));
    // The version file is the second source for the same kernel name, used when osrelease is
    // missing or empty. Only when both give nothing is the question reported as unknown.
    if (release.empty()) release = lowered(firstLine(roots.proc / "version"));
    if (release.empty()) {
        findings.push_back(unknownFinding("whether this runs under WSL is unknown (" + (roots.proc / "sys/kernel/osrelease").string() +
                                          " and " + (roots.proc / "version").string() + " cannot be read)"));
    } else if (release.find("microsoft") != std::string::npos) {
        // Both kinds of WSL carry "microsoft" in the kernel release. A name ending in
        // -microsoft-standard-WSL2 is taken for WSL2, and one with only -Microsoft for WSL1. The
        // text was lowered above, so these words must stay in lower case.
        if (release.find("wsl2") != std::string::npos || release.find("microsoft-standard") != std::string::npos)
            findings.push_back({"running under WSL2: the receiver reaches it through usbipd-win, whose attach is lost at "
                                "every re-plug and after sleep, so a receiver that re-enumerates during a re-flash is "
                                "lost; attach it for good, in Windows: usbipd attach --wsl --auto-attach --busid BUSID",
                                false, false});
        else
            findings.push_back({"running under WSL1: COM ports appear as /dev/ttyS* without their USB identity, so the "
                                "receiver cannot be told from other ports; run quillmate-cli.exe in Windows instead",
                                false, false});
    }
    return findings;
}

std::vector<PathFinding> receiverFindings(const std::string& devicePath, const NeighbourRoots& roots) {
    std::vector<PathFinding> findings;
    // Cuts the path as text: /dev/ttyACM0 becomes ttyACM0, which is then looked up under both
    // sys/class/tty and roots.dev. devicePath should therefore be the device's own name under
    // /dev, not a link to it.
    const fs::path relative = fs::path(devicePath).lexically_relative("/dev");
    const fs::path ttyEntry = roots.sys / "class/tty" / relative;
    const auto usb = usbDeviceOf(ttyEntry);
    if (usb) {
        // Listed once and shared, so the ModemManager and gpsd checks judge the same set of
        // processes.
        const auto programs = runningPrograms(roots.proc);
        checkModemManager(ttyEntry, *usb, programs, roots, findings);
        checkBrltty(*usb, roots, findings);
        checkGpsd(*usb, programs, roots, findings);
    }
    // Runs for a device without USB identity too; the flag only changes which remedy is offered.
    checkPermissions(devicePath, roots.dev / relative, usb.has_value(), roots, findings);
    return findings;
}

std::vector<PathFinding> vanishingFindings(const std::string& usbId, const NeighbourRoots& roots) {
    std::vector<PathFinding> findings;
    const std::size_t colon = usbId.find(':');
    if (colon == std::string::npos) return findings;
    // The tty is gone, so there are no folders to give. "0403:6001" splits into vendor 0403 and
    // product 6001; the ids must come in lower case with four digits, because they are compared
    // with lowered rule text.
    checkBrltty({{}, {}, usbId.substr(0, colon), usbId.substr(colon + 1)}, roots, findings);
    // A folder that cannot be read tells nothing about why the port went.
    std::erase_if(findings, [](const PathFinding& finding) { return finding.unknown; });
    return findings;
}

// The functions from here on run the same checks on the real system, and each call gathers its
// roots afresh.
std::vector<PathFinding> systemPathFindings() { return systemFindings(systemNeighbourRoots()); }
std::vector<PathFinding> vanishingPathFindings(const std::string& usbId) {
    return vanishingFindings(usbId, systemNeighbourRoots());
}
// Linux's findings come from files alone: nothing is opened, whatever look allows.
std::vector<PathFinding> receiverPathFindings(const std::string& devicePath, ReceiverLook) {
    return receiverFindings(devicePath, systemNeighbourRoots());
}

}  // namespace quillmate
