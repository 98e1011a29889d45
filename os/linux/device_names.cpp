/*
 * Answers false for every path, without touching the file system.
 */
#include "os/device_names.h"

namespace quillmate {

bool namesDevice(const std::string&) { return false; }

}  // namespace quillmate
