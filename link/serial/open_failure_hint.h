#pragma once
#include <string>

namespace quillmate {

// Why a serial device could not be opened, in a person's words, with what to do about it.
// holder names the program that holds a busy device, where it is known.
std::string openFailureHint(const std::string& devicePath, int error, const std::string& holder = {});

}  // namespace quillmate
