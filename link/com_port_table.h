#pragma once
// On Linux, COM numbers map to device files by one fixed table.
#include <optional>
#include <string>
#include <string_view>

namespace quillmate {

// The device file of COM n (1..255), or nothing when the table has none.
std::optional<std::string> comDevicePath(int comNumber);
// The COM number of a device file (already resolved), or nothing outside the table.
std::optional<int> comNumberOfDevice(std::string_view devicePath);
// The table as lines of text, for the README, the selector's tooltip and --help.
std::string_view comPortTableText();

}  // namespace quillmate
