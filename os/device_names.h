#pragma once
// Names that reach a device whatever folder they stand in, told by the name alone (nothing is
// opened, so no port's lines move): on Windows COM7, NUL, CON, COM7.txt and \\.\COM12. On
// POSIX systems a device is a file of its own kind, which its status shows, so no name is one.
#include <string>

namespace quillmate {

bool namesDevice(const std::string& path);

}  // namespace quillmate
