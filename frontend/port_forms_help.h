#pragma once
// The words help texts and messages name ports in, built from the transports' rows, so that
// a new transport is named everywhere by its row alone.
#include <string>
#include <string_view>
#include <vector>

namespace quillmate {

// Help texts are wrapped to this many columns.
inline constexpr std::size_t kHelpColumns = 88;

// The items joined by ", ", the last by lastJoin (" or ", ", or "): "a, b or c".
std::string spokenList(const std::vector<std::string>& items, std::string_view lastJoin);

// text's words wrapped to kHelpColumns: the first line starts with lead, every other with
// indent blanks. Each line ends with a newline.
std::string wrapped(std::string_view lead, std::string_view text, std::size_t indent = 0);

// Every way to name a port, short: "COMn, a device path, rfc2217://HOST:PORT or Auto".
std::string portForms();
// What may be typed in the window's selector besides its items: "COMn, rfc2217://HOST:PORT or usb:SERIAL".
std::string typedPortForms();
// The command line's --port help: each form with what it names ("COMn (1..255), a device
// path, or rfc2217://HOST:PORT for a port another machine serves with RFC 2217 (ser2net)").
std::string portFormsHelp();
// The ports that may be declared simulated: the platform's own (localPorts: "a
// pseudo-terminal"), then each transport's that may ("a loopback rfc2217:// address
// (127.0.0.0/8, [::1])"), joined by " or ".
std::string declarablePorts(const std::vector<std::string>& localPorts);

}  // namespace quillmate
