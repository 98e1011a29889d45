#pragma once
// What a message echoes of the user's own input: cut, so that a mistyped 100,000-character
// argument gives a line of a message, not pages of it.
#include <string>
#include <string_view>

namespace quillmate {

inline constexpr std::size_t kLongestEcho = 200;

// Every run of characters without a blank longer than kLongestEcho cut to that many, with
// "…" where it was cut. Messages of the program's own have no words that long.
std::string withEchoesCut(std::string_view message);

}  // namespace quillmate
