#pragma once
// The bridge's commands, as the bridge firmware documents them: "&", a letter, for &C two
// digits naming a rate of its link, then CR LF.
#include <cstdint>
#include <string_view>

namespace quillmate::bridge_command {

inline constexpr std::string_view kPing = "26 41 0D 0A";             // &A: answered "00"
inline constexpr std::string_view kVersion = "26 42 0D 0A";          // &B: 36 characters, 18 bytes
inline constexpr std::string_view kRate250000 = "26 43 30 31 0D 0A";  // &C01 (legacy bridges)
inline constexpr std::string_view kRate9600 = "26 43 33 33 0D 0A";    // &C33 (legacy bridges)
inline constexpr std::string_view kRate4800 = "26 43 36 37 0D 0A";    // &C67 (legacy bridges)
inline constexpr std::string_view kPassThrough = "26 44 0D 0A";      // &D: no reply

// The bridge needs this long before and after each change of its link's rate.
inline constexpr std::uint32_t kRateMovePauseMs = 200;

}  // namespace quillmate::bridge_command
