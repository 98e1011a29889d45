#pragma once
// The files a run writes (traces, the report) are checked before any byte goes to a receiver:
// a file that is a device, a terminal or a port (where its text would go down the line), the
// same file as another output, or one that cannot be created is a usage error.
#include <string>
#include <vector>

namespace quillmate::cli {

// Empty when every path may be written; otherwise why the first one may not.
std::string outputFilesProblem(const std::vector<std::string>& paths);

// Writes text to path whole or not at all: into a file beside it, then renamed over it.
bool writeFileWhole(const std::string& path, const std::string& text);

}  // namespace quillmate::cli
