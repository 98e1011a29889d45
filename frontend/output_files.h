#pragma once
// The files a run writes (wire traces, reports) are checked before any byte goes to a
// receiver, by every front end: an empty name, a file that is a device, a FIFO, a terminal or
// a port (where its text would go down the line, or the writer would block), a folder, the
// same file as another output (symlinks followed), a symlink loop, or one that cannot be
// created is refused. Named through a symlink, the file it points to is written.
#include <string>
#include <vector>

namespace quillmate {

struct OutputFile {
    std::string path;
    // Replaced whole at the end (writeFileWhole): what must be creatable is FILE.part beside
    // it. Otherwise the file itself is appended to as the run goes.
    bool replacedWhole = false;
};

// Empty when every file may be written; otherwise why the first one may not.
std::string outputFilesProblem(const std::vector<OutputFile>& files);

// Writes text to path whole or not at all: into FILE.part beside it, then renamed over it
// (through a symlink, beside and over the file it points to; the link stays).
bool writeFileWhole(const std::string& path, const std::string& text);

}  // namespace quillmate
