#pragma once
// Linux: the files every process has open, as /proc shows them (/proc/<pid>/fd/<n> links to
// what descriptor n is open on). Processes this user may not look into are passed over.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmate {

struct OpenFile {
    std::filesystem::path process;  // /proc/<pid>
    std::string pid;
    std::string descriptor;         // the number, as its name under fd/ and fdinfo/
    std::filesystem::path target;   // what it is open on
};

// Calls visit for each open file until it returns false. procRoot is /proc, a fake tree in tests.
void forEachOpenFile(const std::filesystem::path& procRoot, const std::function<bool(const OpenFile&)>& visit);

// The index of the pseudo-terminal whose slave device is (…/pts/<n>); nothing for another device.
std::optional<int> ptySlaveIndexOf(const std::filesystem::path& device);

// The index of the pseudo-terminal whose master file is open there (its fdinfo's
// "tty-index:"); nothing for any other file.
std::optional<int> ptyMasterIndexOf(const OpenFile& file);

// Who has a device open besides this process (procRoot's "self"), each as
// "<program> (pid <n>)", in the order /proc lists them.
struct DeviceHolders {
    // Programs that use the device itself. For a pseudo-terminal's slave, those that also
    // hold its master are not among them: whoever plays the device on the master side
    // (quillmate-sim, a relay) keeps the slave open too, and is the device, not its user.
    std::vector<std::string> users;
    // For a pseudo-terminal's slave, the programs that hold its master.
    std::vector<std::string> players;
};
DeviceHolders holdersOf(const std::filesystem::path& device, const std::filesystem::path& procRoot);

// The first of holdersOf's users, the one a refusal names; empty when none has device open.
std::string holderOf(const std::filesystem::path& device, const std::filesystem::path& procRoot);

// The process that holds a lock (flock, or a lock on its whole length) on device, as
// "<program> (pid <n>)", from procRoot's locks table; empty when none is found.
std::string lockHolderOf(const std::filesystem::path& device, const std::filesystem::path& procRoot);

}  // namespace quillmate
