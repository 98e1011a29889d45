/*
 * Walks the numbered folders under procRoot and reads each process's descriptor links to tell who
 * has a device open. forEachOpenFile does the walking; holdersOf runs it once, sorts the pids into
 * those on the device and those on its pseudo-terminal's master, then turns them into names.
 * lockHolderOf goes another way, matching the device's file numbers against the locks table.
 * Nothing is kept between calls, and what cannot be read is skipped, so an empty answer may also
 * mean that /proc could not be read.
 */
#include "link/discovery/linux/open_files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace quillmate {
namespace fs = std::filesystem;

namespace {

// The parameter is unsigned char because isdigit is undefined for negative char values.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::optional<int> number(std::string_view digits) {
    int value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be the number: "12a" stops early and an index too large for int sets
    // error, and both give nothing.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// "<program> (pid <n>)" for the process pid.
std::string processNamed(const fs::path& procRoot, const std::string& pid) {
    std::string program;
    std::ifstream comm(procRoot / pid / "comm");
    // A process that has ended since the walk leaves program empty, hence the fallback name.
    std::getline(comm, program);
    return (program.empty() ? "another program" : program) + " (pid " + pid + ")";
}

void addOnce(std::vector<std::string>& pids, const std::string& pid) {
    // One process may hold the same file under several descriptors; it is listed once, at its
    // first place.
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
}

}  // namespace

void forEachOpenFile(const fs::path& procRoot, const std::function<bool(const OpenFile&)>& visit) {
    std::error_code error;
    for (fs::directory_iterator process(procRoot, error), end; !error && process != end; process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (!allDigits(pid)) continue;  // not a process
        // The inner loop has its own error, so a process whose fd folder may not be read ends only
        // its own turn, not the walk over the others.
        std::error_code fdError;
        for (fs::directory_iterator fd(process->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd->path(), linkError);
            // A descriptor may be closed between the listing and this read.
            if (linkError) continue;
            if (!visit({process->path(), pid, fd->path().filename().string(), target})) return;
        }
    }
}

std::optional<int> ptySlaveIndexOf(const fs::path& device) {
    // /dev/pts/3 gives 3; /dev/ttyACM0 fails here, and /dev/pts/ptmx fails as a number.
    if (device.parent_path().filename() != "pts") return std::nullopt;
    return number(device.filename().string());
}

std::optional<int> ptyMasterIndexOf(const OpenFile& file) {
    // Only the last name is compared, so /dev/ptmx and /dev/pts/ptmx both count.
    if (file.target.filename() != "ptmx") return std::nullopt;
    std::ifstream in(file.process / "fdinfo" / file.descriptor);
    for (std::string line; std::getline(in, line);) {
        constexpr std::string_view kKey = "tty-index:";
        if (!line.starts_with(kKey)) continue;
        // The value follows a tab or spaces, which from_chars does not skip: "tty-index:\t3" is
        // cut to "3".
        std::string_view digits = std::string_view(line).substr(kKey.size());
        while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
        return number(digits);
    }
    return std::nullopt;
}

DeviceHolders holdersOf(const fs::path& device, const fs::path& procRoot) {
    // This process's own descriptors are no other holder (a test, or --simulate playing
    // the receiver); the lock keeps two of its own opens apart.
    std::error_code error;
    const std::string self = fs::read_symlink(procRoot / "self", error).string();
    const std::optional<int> pty = ptySlaveIndexOf(device);
    std::vector<std::string> onDevice, onMaster;
    forEachOpenFile(procRoot, [&](const OpenFile& file) {
        if (file.pid == self) return true;
        // The link's target is compared as a path, so device must be the resolved name, not a
        // symlink to it. Below, pty is tested first because two empty optionals compare equal,
        // which would make every unrelated file a master.
        if (file.target == device) addOnce(onDevice, file.pid);
        else if (pty && ptyMasterIndexOf(file) == pty) addOnce(onMaster, file.pid);
        return true;
    });
    DeviceHolders holders;
    // Filtered only after the walk, since a process's slave descriptor may be seen before its
    // master.
    for (const std::string& pid : onDevice)
        if (std::find(onMaster.begin(), onMaster.end(), pid) == onMaster.end())
            holders.users.push_back(processNamed(procRoot, pid));
    for (const std::string& pid : onMaster) holders.players.push_back(processNamed(procRoot, pid));
    return holders;
}

std::string holderOf(const fs::path& device, const fs::path& procRoot) {
    const DeviceHolders holders = holdersOf(device, procRoot);
    return holders.users.empty() ? std::string() : holders.users.front();
}

std::string lockHolderOf(const fs::path& device, const fs::path& procRoot) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) return {};
    // Each line: "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF", the file as
    // major:minor:inode (numbers of the file system in hexadecimal); "->" marks a waiter.
    std::ifstream locks(procRoot / "locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        // A waiter's line has "->" as its second field, which shifts the rest by one, so it is
        // dropped before they are read.
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> mode >> access >> pid >> file)) continue;
        unsigned long majorNumber = 0, minorNumber = 0, inode = 0;
        char colon1 = 0, colon2 = 0;
        std::istringstream id(file);
        // For 00:1a:3 this reads major 0, minor 26 and inode 3. std::hex stays in force until
        // std::dec, which the decimal inode needs.
        if (!(id >> std::hex >> majorNumber >> colon1 >> minorNumber >> colon2 >> std::dec >> inode) || colon1 != ':' ||
            colon2 != ':')
            continue;
        // The table names the file system the device node lies on, hence st_dev and not st_rdev. A
        // lock that belongs to no single process shows -1 as its pid, which allDigits turns away.
        if (majorNumber == major(status.st_dev) && minorNumber == minor(status.st_dev) && inode == status.st_ino &&
            allDigits(pid))
            return processNamed(procRoot, pid);
    }
    return {};
}

}  // namespace quillmate
