/*
 * Turns a port target into the receiver it reaches and words the unsafe findings for it as
 * notices. systemUnsafeNotices supplies this computer's listing and findings to unsafeNotices,
 * which resolves the target through receiversToCheck and labels each finding with receiverLabel.
 * Listing and findings come in as arguments, so the same path runs on any others.
 */
#include "frontend/unsafe_notices.h"

#include "link/discovery/com_port_table.h"
#include "link/discovery/port_discovery.h"
#include "link/serial/system_ports.h"

namespace quillmate {
namespace {

// The listing names a port by its own device (on Windows the map's \Device\USBSER000, where
// a COM number leads to \\.\COM5): either finds it.
CheckedReceiver receiverAt(const std::string& device, const std::vector<ListedPort>& listed) {
    // Empty when the device has no COM number; then only an equal device path can match. The first
    // matching row wins.
    const auto com = comNumberOfDevice(device);
    for (const ListedPort& port : listed)
        if (port.device == device || (com && port.com == *com))
            return {"COM" + std::to_string(port.com), port.device, port.usbId, port.usbSerial};
    // A device missing from the listing still gives a receiver, without USB details, so its path
    // can be checked.
    return {com ? "COM" + std::to_string(*com) : device, device, {}, {}};
}

}  // namespace

std::string receiverLabel(const CheckedReceiver& receiver) {
    return receiver.name == receiver.device ? receiver.device : receiver.name + " (" + receiver.device + ")";
}

std::optional<std::vector<CheckedReceiver>> receiversToCheck(const std::vector<PortTarget>& named,
                                                             const std::vector<ListedPort>& listed, int autoCom,
                                                             std::string& problem) {
    std::vector<CheckedReceiver> receivers;
    if (named.empty()) {
        for (const ListedPort& port : listed)
            if (!port.usbId.empty()) receivers.push_back(receiverAt(port.device, listed));
        return receivers;
    }
    // Each name adds exactly one receiver or ends the whole call, so a result is as long as named
    // and in its order.
    for (const PortTarget& target : named) {
        if (const Transport* transport = target.transport(); transport && transport->findIn) {
            const auto found = transport->findIn(target.name(), listed, problem);
            if (!found) return std::nullopt;
            receivers.push_back(receiverAt(found->device, listed));
            continue;
        }
        // Auto with autoCom 5 becomes COM5's device path. A COM number is tried before the
        // target's own device path.
        const std::optional<int> com = target.isAutomatic() && autoCom > 0 ? std::optional<int>(autoCom) : target.comNumber();
        const std::optional<std::string> device = com ? comDevicePath(*com)
                                                  : target.devicePath() ? std::optional<std::string>(*target.devicePath())
                                                                        : std::nullopt;
        if (!device) {
            problem = target.isAutomatic() ? "Auto finds no receiver (see --list-ports)"
                                           : target.name() + " is not a device of this computer: check it on the one it is plugged into";
            return std::nullopt;
        }
        receivers.push_back(receiverAt(*device, listed));
    }
    return receivers;
}

std::vector<std::string> unsafeNotices(const PortTarget& target, SerialDeviceMap& map, const std::vector<ListedPort>& listed,
                                       const ReceiverFindings& findingsOf) {
    // Targets that cannot lead to a receiver here leave before the map is searched or findings are
    // asked for.
    const bool lookedUp = target.transport() && target.transport()->findIn;
    if (!target.isAutomatic() && !target.comNumber() && !target.devicePath() && !lookedUp) return {};
    int autoCom = 0;
    if (target.isAutomatic()) {
        std::string deviceName;
        autoCom = findReceiver(map, deviceName);
    }
    std::string problem;
    const auto receivers = receiversToCheck({target}, listed, autoCom, problem);
    std::vector<std::string> notices;
    // The reason in problem is dropped: a target that reaches no receiver gives no notices, not an
    // error.
    if (!receivers) return notices;
    // One target was passed, so a result holds exactly one receiver and front() is valid.
    for (const PathFinding& finding : findingsOf(receivers->front().device))
        if (finding.unsafe) notices.push_back(receiverLabel(receivers->front()) + ": before the re-flash: " + finding.text);
    return notices;
}

std::vector<std::string> systemUnsafeNotices(const PortTarget& target, SerialDeviceMap& map) {
    // Before a session nothing opens its port but the session.
    return unsafeNotices(target, map, listSerialPorts(),
                         [](const std::string& device) { return receiverPathFindings(device, ReceiverLook::readOnly); });
}

}  // namespace quillmate
