#pragma once
// What frees a port that a daemon of the system took by itself (ModemManager probing it,
// gpsd serving it, brltty claiming it for a braille display): said where the holder is named.
#include <string>
#include <string_view>

namespace quillmate {

inline constexpr std::string_view kStopGpsd = "sudo systemctl stop gpsd.socket gpsd";
inline constexpr std::string_view kStopModemManager = "sudo systemctl stop ModemManager";
inline constexpr std::string_view kStopBrltty = "sudo systemctl stop brltty-udev brltty";

// For holder as "<program> (pid <n>)": "; " and what to do, or nothing for any other program.
std::string holderRemedy(std::string_view holder);

}  // namespace quillmate
