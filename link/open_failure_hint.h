#pragma once
#include <string>

namespace quillmate {

// Why a serial device could not be opened, in a person's words, with what to do about it.
std::string openFailureHint(const std::string& devicePath, int error);

}  // namespace quillmate
