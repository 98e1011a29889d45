#include "link/discovery/win32/windows_neighbours.h"

#include <algorithm>
#include <optional>
#include <set>

#include "link/discovery/com_port_table.h"
#include "link/discovery/port_discovery.h"
#include "os/win32/unique_handle.h"
#include "os/win32/win32_text.h"

namespace quillmate {
namespace {

PathFinding unknownFinding(std::string text, bool information = false) { return {std::move(text), false, true, information}; }
PathFinding informationFinding(std::string text) { return {std::move(text), false, false, true}; }

std::string keyText(HKEY root, const std::wstring& key) {
    return (root == HKEY_LOCAL_MACHINE ? "HKLM\\" : root == HKEY_CURRENT_USER ? "HKCU\\" : "") + latin1Text(key);
}

std::string comName(int com) { return "COM" + std::to_string(com); }

// "COM6", "COM6 and COM9", "COM6, COM7 and COM9".
std::string comList(const std::set<int>& numbers) {
    std::string text;
    std::size_t left = numbers.size();
    for (const int com : numbers) {
        text += comName(com);
        --left;
        text += left > 1 ? ", " : left == 1 ? " and " : "";
    }
    return text;
}

// Windows tells whether another program holds a port only to an open: this one is asked for
// by --check alone, sets nothing on the port and closes it at once; the driver may raise the
// modem lines for that moment, as at any program's open. A held port refuses it.
DWORD exclusiveOpenError(int com) {
    const UniqueHandle port(CreateFileW(wideText(comDevicePath(com).value_or("")).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    return port ? 0 : GetLastError();
}

bool runsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The port devicePath names: \\.\COM5, or the map's name for it (\Device\USBSER000).
std::optional<int> comOf(const std::string& devicePath, const std::vector<SerialDeviceMapEntry>& entries) {
    if (const auto com = comNumberOfDevice(devicePath)) return com;
    for (const SerialDeviceMapEntry& entry : entries)
        if (entry.name == devicePath) return entry.com;
    return std::nullopt;
}

PathFinding notThere(const std::string& port) {
    return {port + " is not among Windows' serial ports now: nothing to re-flash; plug the receiver in (quillmate-cli "
                   "--list-ports shows what is)",
            false, false, false};
}

void checkHolder(int com, const WindowsNeighbourSources& sources, std::vector<PathFinding>& findings) {
    const DWORD error = sources.exclusiveOpen(com);
    if (error == 0) {
        if (sources.underWine)
            findings.push_back(unknownFinding("whether another program holds " + comName(com) +
                                              " is unknown: Wine lets a second program open a port another one holds; "
                                              "run the check in Windows itself"));
    } else if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        findings.push_back({"another program holds " + comName(com) +
                                " (Windows refused an exclusive open: " +
                                (error == ERROR_ACCESS_DENIED ? "access denied" : "a sharing violation") +
                                "): a re-flash cannot open it; close that "
                                "program (a terminal, a GPS or map program, another flasher), then check again",
                            false, false, false});
    } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        findings.push_back(notThere(comName(com)));
    } else {
        findings.push_back(unknownFinding("whether another program holds " + comName(com) +
                                          " is unknown (an exclusive open failed: Windows error " + std::to_string(error) + ")"));
    }
}

// Windows gives each serial number (and a device without one, each USB socket) a COM number
// of its own and keeps the numbers given: a script that names one breaks on the next.
void checkRenumbering(const UsbSerialInstance& own, const std::vector<UsbSerialInstance>& instances,
                      std::vector<PathFinding>& findings) {
    std::set<int> others;
    for (const UsbSerialInstance& instance : instances)
        if (instance.usbId == own.usbId && instance.com != own.com) others.insert(instance.com);
    if (others.empty()) return;
    const std::string seen = "receivers of this model (" + own.usbId + ") have also been " + comList(others) +
                             " on this computer: ";
    findings.push_back(informationFinding(
        own.serial.empty()
            ? seen + "Windows numbers a receiver whose serial number it does not know by the USB socket it is in, so a "
                     "script that names " + comName(own.com) + " breaks in another socket; keep it in this socket, or "
                     "leave the port on Auto"
            : seen + "Windows gives each serial number a COM number of its own, so a script that names " + comName(own.com) +
                  " reaches another receiver or none; name this one by its serial number: --port usb:" + own.serial));
}

// The driver, as far as a re-flash cares: whether Auto finds the name it gives the port.
void checkDriver(int com, const UsbSerialInstance* own, const SerialDeviceMapEntry* entry, const RegistryRoots& registry,
                 std::vector<PathFinding>& findings) {
    if (own && own->service.empty())
        findings.push_back(unknownFinding("which driver serves it is unknown (its device " + own->path + " names none)", true));
    if (!entry) return;
    Win32SerialDeviceMap map(registry.root, registry.serialDeviceMap);
    if (!receiverDeviceName(map, com).empty()) return;
    const std::string served = own && !own->service.empty() ? "served by " + own->service + " as " : "served as ";
    const std::string byName = own && !own->serial.empty() ? "--port usb:" + own->serial + " (or --port " + comName(com) + ")"
                                                           : "--port " + comName(com);
    findings.push_back(informationFinding(served + entry->name +
                                          ", a name Auto does not look for: a re-flash left on Auto passes this receiver by; "
                                          "name it: " + byName));
}

}  // namespace

WindowsNeighbourSources systemWindowsSources() { return {RegistryRoots{}, exclusiveOpenError, runsUnderWine()}; }

std::vector<PathFinding> receiverFindings(const std::string& devicePath, const WindowsNeighbourSources& sources,
                                          ReceiverLook look) {
    std::vector<PathFinding> findings;
    const RegistryRoots& registry = sources.registry;
    Win32SerialDeviceMap readable(registry.root, registry.serialDeviceMap);
    const bool mapRead = readable.open();
    readable.close();
    const std::vector<SerialDeviceMapEntry> entries = serialDeviceMapEntries(registry.root, registry.serialDeviceMap);
    const std::optional<int> com = comOf(devicePath, entries);
    if (!com) {
        findings.push_back(mapRead ? notThere(devicePath)
                                   : unknownFinding("whether " + devicePath + " is plugged in is unknown (" +
                                                    keyText(registry.root, registry.serialDeviceMap) + " cannot be read)"));
        return findings;
    }
    const auto inMap = std::find_if(entries.begin(), entries.end(), [&](const SerialDeviceMapEntry& e) { return e.com == com; });
    const SerialDeviceMapEntry* entry = inMap == entries.end() ? nullptr : &*inMap;
    if (!mapRead)
        findings.push_back(unknownFinding("whether " + comName(*com) + " is plugged in, and under which name, is unknown (" +
                                          keyText(registry.root, registry.serialDeviceMap) + " cannot be read)"));
    else if (!entry)
        return {notThere(comName(*com))};
    if (look == ReceiverLook::mayOpen && sources.exclusiveOpen) checkHolder(*com, sources, findings);

    const auto instances = usbSerialInstances(registry.root, registry.deviceEnum);
    if (!instances) {
        findings.push_back(unknownFinding("which USB device " + comName(*com) +
                                              " is, its driver and the COM numbers its model had before are unknown (" +
                                              keyText(registry.root, registry.deviceEnum) + " cannot be read)",
                                          true));
        return findings;
    }
    const auto found = std::find_if(instances->begin(), instances->end(), [&](const UsbSerialInstance& i) { return i.com == com; });
    const UsbSerialInstance* own = found == instances->end() ? nullptr : &*found;
    const bool usb = own || (entry && isUsbSerialEntryName(entry->name));
    if (!usb) return findings;  // a built-in port: no USB device, no driver of a receiver's
    if (own)
        checkRenumbering(*own, *instances, findings);
    else
        findings.push_back(unknownFinding("which USB device " + comName(*com) +
                                              " is, its driver and the COM numbers its model had before are unknown (no "
                                              "device under " + keyText(registry.root, registry.deviceEnum) + " names it)",
                                          true));
    checkDriver(*com, own, entry, registry, findings);
    return findings;
}

}  // namespace quillmate
