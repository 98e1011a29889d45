#include "link/linux/open_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace quillmate {
namespace fs = std::filesystem;

void forEachOpenFile(const fs::path& procRoot, const std::function<bool(const OpenFile&)>& visit) {
    std::error_code error;
    for (fs::directory_iterator process(procRoot, error), end; !error && process != end; process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;  // not a process
        std::error_code fdError;
        for (fs::directory_iterator fd(process->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd->path(), linkError);
            if (linkError) continue;
            if (!visit({process->path(), pid, fd->path().filename().string(), target})) return;
        }
    }
}

std::string holderOf(const fs::path& device, const fs::path& procRoot) {
    std::string holder;
    forEachOpenFile(procRoot, [&](const OpenFile& file) {
        if (file.target != device) return true;
        std::string program;
        std::ifstream comm(file.process / "comm");
        std::getline(comm, program);
        holder = program + " (pid " + file.pid + ")";
        return false;
    });
    return holder;
}

}  // namespace quillmate
