#include "cli/neighbours_check.h"

#include <cstdio>

#include "cli/udev_rule.h"
#include "link/discovery/com_port_table.h"
#include "link/discovery/port_discovery.h"
#include "link/system_ports.h"

namespace quillmate::cli {
namespace {

std::string labelOf(const CheckedReceiver& receiver) {
    return receiver.name == receiver.device ? receiver.device : receiver.name + " (" + receiver.device + ")";
}

// The listing names a port by its own device (on Windows the map's \Device\USBSER000, where
// a COM number leads to \\.\COM5): either finds it.
CheckedReceiver receiverAt(const std::string& device, const std::vector<ListedPort>& listed) {
    const auto com = comNumberOfDevice(device);
    for (const ListedPort& port : listed)
        if (port.device == device || (com && port.com == *com))
            return {"COM" + std::to_string(port.com), port.device, port.usbId, port.usbSerial};
    return {com ? "COM" + std::to_string(*com) : device, device, {}, {}};
}

int autoPick() {
    std::string deviceName;
    return findReceiver(*makeSerialDeviceMap(), deviceName);
}

}  // namespace

std::optional<std::vector<CheckedReceiver>> receiversToCheck(const std::vector<PortTarget>& named,
                                                             const std::vector<ListedPort>& listed, int autoCom,
                                                             std::string& problem) {
    std::vector<CheckedReceiver> receivers;
    if (named.empty()) {
        for (const ListedPort& port : listed)
            if (!port.usbId.empty()) receivers.push_back(receiverAt(port.device, listed));
        return receivers;
    }
    for (const PortTarget& target : named) {
        if (const Transport* transport = target.transport(); transport && transport->findIn) {
            const auto found = transport->findIn(target.name(), listed, problem);
            if (!found) return std::nullopt;
            receivers.push_back(receiverAt(found->device, listed));
            continue;
        }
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

CheckOutcome checkText(const std::vector<PathFinding>& system, const std::vector<CheckedFindings>& receivers) {
    CheckOutcome outcome;
    outcome.clear = true;
    const auto say = [&outcome](const std::string& label, const PathFinding& finding) {
        outcome.text += label + ": " + finding.text + "\n";
        outcome.clear = outcome.clear && finding.information;
    };
    for (const PathFinding& finding : system) say("system", finding);
    for (const CheckedFindings& checked : receivers)
        for (const PathFinding& finding : checked.findings) say(labelOf(checked.receiver), finding);
    if (!outcome.clear) return outcome;
    // What is only worth knowing comes first; the line that nothing stands in the way after it.
    std::string looked;
    for (const CheckedFindings& checked : receivers) looked += (looked.empty() ? "" : ", ") + labelOf(checked.receiver);
    outcome.text += "Nothing stands in the way of a re-flash (looked at " +
                    (looked.empty() ? std::string("the system; no receiver is plugged in") : looked + " and the system") + ").\n";
    return outcome;
}

int runCheck(const std::vector<PortTarget>& named) {
    std::string problem;
    const auto receivers = receiversToCheck(named, listSerialPorts(), autoPick(), problem);
    if (!receivers) {
        std::fprintf(stderr, "quillmate-cli: --check: %s\n", problem.c_str());
        return 1;
    }
    std::vector<CheckedFindings> checked;
    for (const CheckedReceiver& receiver : *receivers)
        checked.push_back({receiver, receiverPathFindings(receiver.device, ReceiverLook::mayOpen)});
    const CheckOutcome outcome = checkText(systemPathFindings(), checked);
    std::fputs(outcome.text.c_str(), stdout);
    return outcome.clear ? 0 : 1;
}

int printUdevRule(const std::vector<PortTarget>& named) {
    if (named.size() > 1) {
        std::fprintf(stderr, "quillmate-cli: --udev-rule is for one receiver: give --port once at most\n");
        return 2;
    }
    std::string problem;
    const std::vector<PortTarget> target = named.empty() ? std::vector<PortTarget>{PortTarget::automatic()} : named;
    const auto receivers = receiversToCheck(target, listSerialPorts(), autoPick(), problem);
    if (receivers && receivers->front().usbId.empty())
        problem = labelOf(receivers->front()) + " shows no USB identity (is the receiver plugged in? see --list-ports)";
    if (!problem.empty()) {
        std::fprintf(stderr, "quillmate-cli: --udev-rule: %s\n", problem.c_str());
        return 1;
    }
    const CheckedReceiver& receiver = receivers->front();
    std::fputs(udevRuleText(receiver.usbId, named.empty() ? std::string() : receiver.usbSerial).c_str(), stdout);
    // On stderr, so that stdout can go straight to the file.
    std::fprintf(stderr, "quillmate-cli: to install it: quillmate-cli --udev-rule%s | sudo tee %s, then sudo udevadm control "
                         "--reload, and plug the receiver in again\n",
                 named.empty() ? "" : (" --port " + receiver.name).c_str(), kUdevRuleFile);
    return 0;
}

std::vector<std::string> unsafeNotices(const PortTarget& target) {
    const bool lookedUp = target.transport() && target.transport()->findIn;
    if (!target.isAutomatic() && !target.comNumber() && !target.devicePath() && !lookedUp) return {};
    std::string problem;
    const auto receivers = receiversToCheck({target}, listSerialPorts(), target.isAutomatic() ? autoPick() : 0, problem);
    std::vector<std::string> notices;
    if (!receivers) return notices;
    for (const PathFinding& finding : receiverPathFindings(receivers->front().device, ReceiverLook::readOnly))
        if (finding.unsafe) notices.push_back(labelOf(receivers->front()) + ": before the re-flash: " + finding.text);
    return notices;
}

}  // namespace quillmate::cli
