/*
 * Finds out who has a device open or locked by reading a /proc-like tree. One walk over the
 * processes' fd links serves both the first-holder and the all-holders lookup, through a visitor
 * whose return value can end it. The lock lookup reads the locks table instead and matches by
 * device and inode numbers. Nothing is kept between calls, so an answer is a snapshot: a process
 * may exit or close the device meanwhile.
 */
#include "link/linux/open_files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace quillmate {
namespace fs = std::filesystem;

void forEachOpenFile(const fs::path& procRoot, const std::function<bool(const OpenFile&)>& visit) {
    std::error_code error;
    for (fs::directory_iterator process(procRoot, error), end; !error && process != end; process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;  // not a process
        std::error_code fdError;
        // A process that has ended, or whose fd directory may not be read, sets fdError, which
        // ends only this inner loop; the walk goes on with the next process.
        for (fs::directory_iterator fd(process->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd->path(), linkError);
            if (linkError) continue;
            if (!visit({process->path(), pid, fd->path().filename().string(), target})) return;
        }
    }
}

namespace {

// "<program> (pid <n>)" for the process pid.
std::string processNamed(const fs::path& procRoot, const std::string& pid) {
    std::string program;
    std::ifstream comm(procRoot / pid / "comm");
    std::getline(comm, program);
    // A comm file that is gone or unreadable leaves program empty, giving "another program (pid
    // 4242)".
    return (program.empty() ? "another program" : program) + " (pid " + pid + ")";
}

}  // namespace

std::string holderOf(const fs::path& device, const fs::path& procRoot) {
    std::string holder;
    forEachOpenFile(procRoot, [&](const OpenFile& file) {
        // Compared as paths, without following links: device must be the path the fd links show,
        // so a symlink to it matches nothing.
        if (file.target != device) return true;
        holder = processNamed(procRoot, file.pid);
        return false;
    });
    return holder;
}

std::vector<std::string> holdersOf(const fs::path& device, const fs::path& procRoot) {
    std::vector<std::string> holders;
    forEachOpenFile(procRoot, [&](const OpenFile& file) {
        if (file.target == device) {
            std::string holder = processNamed(procRoot, file.pid);
            if (std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(std::move(holder));
        }
        return true;
    });
    return holders;
}

std::string lockHolderOf(const fs::path& device, const fs::path& procRoot) {
    struct stat status {};
    // Unlike the path comparison above, stat follows a symlink to the device.
    if (::stat(device.c_str(), &status) != 0) return {};
    // Each line: "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF", the file as
    // major:minor:inode (numbers of the file system in hexadecimal); "->" marks a waiter.
    std::ifstream locks(procRoot / "locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> mode >> access >> pid >> file)) continue;
        unsigned long majorNumber = 0, minorNumber = 0, inode = 0;
        char colon1 = 0, colon2 = 0;
        std::istringstream id(file);
        // "00:1a:3" reads as major 0, minor 26, inode 3. The inode is decimal, so the switch to
        // std::dec has to come before it, or inode 10 would read as 16.
        if (!(id >> std::hex >> majorNumber >> colon1 >> minorNumber >> colon2 >> std::dec >> inode) || colon1 != ':' ||
            colon2 != ':')
            continue;
        // st_dev is the file system the device node lies on, which is what the table lists. The
        // digit test passes over a pid of -1, shown for locks that belong to no single process.
        if (majorNumber == major(status.st_dev) && minorNumber == minor(status.st_dev) && inode == status.st_ino &&
            std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
            return processNamed(procRoot, pid);
    }
    return {};
}

}  // namespace quillmate
