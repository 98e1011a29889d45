#pragma once
// COM numbers and the devices they stand for: on Linux one fixed table of device files
// (linux/com_port_table.cpp), on Windows the ports themselves (win32/com_port_table.cpp).
#include <optional>
#include <string>
#include <string_view>

namespace quillmate {

// The device file of COM n (1..255), or nothing when the table has none.
std::optional<std::string> comDevicePath(int comNumber);
// The COM number of a device file (already resolved), or nothing outside the table.
std::optional<int> comNumberOfDevice(std::string_view devicePath);
// Why a device file has no COM number, for a person: the device, and what to do.
std::string whyNoComNumber(std::string_view devicePath);
// "COM5", "COM5:", "com5" or "5" (1..255) to its number; nothing for anything else.
std::optional<int> comNumberOfName(std::string_view text);
// The COM number a person's text names: "COM5", "COM5:", "com5" or "5" (1..255), or a
// device of the table (symlinks followed). Nothing when the text names no port. The one
// reading of a port's name, for the window's selector and the command line alike.
std::optional<int> comNumberNamedBy(std::string_view text);
// The device a text that is not a COM name stands for, as the table would look it up: a
// device file with symlinks followed (an absent one as written, so an unplugged device keeps
// its place), or the port's name.
std::string deviceNamedBy(std::string_view text);
// The serial device a text that names no COM port leads to (symlinks followed), to be opened
// bound to its path: on Linux a device outside the table (/dev/ttyAMA0, /dev/pts/200).
// Nothing when the text leads to none; why then says so, naming the device (it does not
// exist, it is not a serial device). Windows names every port by its COM number: nothing.
std::optional<std::string> serialDeviceOutsideTable(std::string_view text, std::string& why);
// The table as lines of text, for the README, the selector's tooltip and --help.
std::string_view comPortTableText();

}  // namespace quillmate
