#include "cli/neighbours_check.h"

#include <cstdio>
#include <memory>

#include "cli/udev_rule.h"
#include "link/discovery/port_discovery.h"
#include "link/serial/system_ports.h"

namespace quillmate::cli {
namespace {

int autoPick() {
    std::string deviceName;
    return findReceiver(*makeSerialDeviceMap(), deviceName);
}

}  // namespace

CheckOutcome checkText(const std::vector<PathFinding>& system, const std::vector<CheckedFindings>& receivers) {
    CheckOutcome outcome;
    outcome.clear = true;
    const auto say = [&outcome](const std::string& label, const PathFinding& finding) {
        outcome.text += label + ": " + finding.text + "\n";
        outcome.clear = outcome.clear && finding.information;
    };
    for (const PathFinding& finding : system) say("system", finding);
    for (const CheckedFindings& checked : receivers)
        for (const PathFinding& finding : checked.findings) say(receiverLabel(checked.receiver), finding);
    if (!outcome.clear) return outcome;
    // What is only worth knowing comes first; the line that nothing stands in the way after it.
    std::string looked;
    for (const CheckedFindings& checked : receivers) looked += (looked.empty() ? "" : ", ") + receiverLabel(checked.receiver);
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
    for (const CheckedReceiver& receiver : *receivers) checked.push_back({receiver, receiverPathFindings(receiver.device, ReceiverLook::mayOpen)});
    std::vector<PathFinding> system = systemPathFindings();
    const std::unique_ptr<WriteHold> hold = makeSystemWriteHold();
    for (PathFinding& finding : writeHoldFindings(*hold)) system.push_back(std::move(finding));
    const CheckOutcome outcome = checkText(system, checked);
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
        problem = receiverLabel(receivers->front()) + " shows no USB identity (is the receiver plugged in? see --list-ports)";
    if (!problem.empty()) {
        std::fprintf(stderr, "quillmate-cli: --udev-rule: %s\n", problem.c_str());
        return 1;
    }
    const CheckedReceiver& receiver = receivers->front();
    std::fputs(udevRuleText(receiver.usbId, named.empty() ? std::string() : receiver.usbSerial).c_str(), stdout);
    // On stderr, so that stdout can go straight to the file.
    std::fputs(udevInstallHint(named.empty() ? std::string() : named.front().name()).c_str(), stderr);
    return 0;
}

std::vector<PathFinding> writeHoldFindings(WriteHold& hold) {
    const std::optional<std::string> whyNot = hold.take();
    hold.release();
    if (!whyNot) return {};
    return {{"the computer is not kept awake during the write (" + *whyNot +
                 "): it could sleep or shut down mid-write and leave the module without firmware; keep it awake and on "
                 "power through the re-flash",
             false, false}};
}

}  // namespace quillmate::cli
