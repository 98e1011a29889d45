#pragma once
// The log lines of the scenarios, once: what the session writes from finding the port to the
// module's detection, through the flash, and through the restart check. Tests put them
// together for each scenario and compare the whole log.
#include <string>
#include <vector>

namespace quillmate::testing {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Up to "Detecting GPS module...", for a port named as the log names it ("COM5: [USBSER000]").
inline Lines bridgeLog(const std::string& port, const std::string& firmware = "2.9", int linkBaud = 9600) {
    return {"VCP found on " + port, port + " opened...", "Pathwren Firmware " + firmware,
            "Supported Pathwren Firmware detected", "Assuming GPS module baudrate " + std::to_string(linkBaud) + "bps",
            "Detecting GPS module..."};
}

// The flash of one image set, up to the boot loader's confirmation.
inline Lines flashLog(const std::string& rateLine, const std::string& applicationBytes) {
    return {rateLine,
            "Programming Almanac...",
            "Bytes to program: 4096",
            "Almanac programming successful",
            "Programming Application...",
            "Bytes to program: " + applicationBytes,
            "Application programming successful",
            "GPS module reported programming ok"};
}
inline Lines ns1030aFlashLog() { return flashLog("Setting baudrate to 38400bps", "428072"); }

// The restart check and the factory reset, ending the session.
inline Lines confirmLog(const std::string& versionText) {
    return {"GPS module has rebooted and is sending data ok", "Sending Factory reset command...", versionText, "Done."};
}

// A whole green re-flash of the NS1030A module behind a bridge of firmware 2.9.
inline Lines ns1030aSuccessLog(const std::string& port) {
    return bridgeLog(port) + Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected"} + ns1030aFlashLog() +
           confirmLog("NemeriX NS1030A, SW Release Version 4.0.13_PROD");
}

}  // namespace quillmate::testing
