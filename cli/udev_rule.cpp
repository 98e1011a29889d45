#include "cli/udev_rule.h"

#include <algorithm>

#include "cli/host_services.h"

namespace quillmate::cli {
namespace {

// udev's quoted values have no escapes: a serial number with a quote, a backslash or a
// control character cannot be matched as written.
bool quotable(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c == 0x7f; });
}

}  // namespace

std::string udevRuleText(const std::string& usbId, const std::string& serial) {
    const std::size_t colon = usbId.find(':');
    const std::string vendor = usbId.substr(0, colon);
    const std::string product = colon == std::string::npos ? std::string() : usbId.substr(colon + 1);
    const bool bySerial = !serial.empty() && quotable(serial);
    std::string text = "# Quillmate: ModemManager keeps away from the GPS receiver " + usbId +
                       (bySerial ? " with serial number " + serial : std::string(" (every one of this model)")) +
                       ", and the logged-in user may open it without joining dialout.\n";
    text += "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + vendor + "\", ATTRS{idProduct}==\"" + product + "\"";
    if (bySerial) text += ", ATTRS{serial}==\"" + serial + "\"";
    text += ", ENV{ID_MM_DEVICE_IGNORE}=\"1\", TAG+=\"uaccess\"\n";
    return text;
}

std::string udevInstallHint(const std::string& port) {
    return std::string("quillmate-cli: to install it: quillmate-cli --udev-rule") +
           (port.empty() ? std::string() : " --port " + shellWord(port)) + " | sudo tee " + kUdevRuleFile +
           ", then sudo udevadm control --reload, and plug the receiver in again\n";
}

}  // namespace quillmate::cli
