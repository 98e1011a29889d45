#pragma once
// How a message shows a value the user gave: as typed when it is plain ASCII; otherwise (a
// control character, a newline, a byte that is no character, any character past ASCII, among
// them digits other than 0 to 9) in double quotes, with each control character and stray
// byte written out (\n, \t, \x1B, \u0085), so "COM٩٧" does not pass for COM97 and a
// newline does not break the message's line.
#include <string>
#include <string_view>

namespace quillmate {

std::string echoed(std::string_view value);

}  // namespace quillmate
