#include "cli/port_list_text.h"

namespace quillmate::cli {

std::string formatPortList(const std::vector<ListedPort>& ports, int autoCom, const std::string& autoDeviceName) {
    std::string text;
    for (const ListedPort& port : ports) {
        std::string line = "COM" + std::to_string(port.com) + "  " + port.device + "  " + port.kind;
        if (!port.usbId.empty()) line += "  " + port.usbId;
        if (!port.usbSerial.empty()) line += "  serial " + port.usbSerial;
        if (!port.usbLocation.empty()) line += "  at " + port.usbLocation;
        if (!port.manufacturer.empty() || !port.product.empty()) line += "  " + port.manufacturer + " " + port.product;
        line += "  [" + (port.state.empty() ? std::string("state unknown") : port.state) + "]";
        if (port.com == autoCom) line += "  <- Auto picks this one (found as " + autoDeviceName + ")";
        text += line + "\n";
    }
    if (autoCom < 1) text += "Auto would pick: none (no USB serial receiver found)\n";
    return text;
}

}  // namespace quillmate::cli
