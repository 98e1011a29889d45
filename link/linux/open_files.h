#pragma once
// Linux: the files every process has open, as /proc shows them (/proc/<pid>/fd/<n> links to
// what descriptor n is open on). Processes this user may not look into are passed over.
#include <filesystem>
#include <functional>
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

// A process that has device open, as "<program> (pid <n>)"; empty when none has.
std::string holderOf(const std::filesystem::path& device, const std::filesystem::path& procRoot);

// Every process that has device open, each named as holderOf names it.
std::vector<std::string> holdersOf(const std::filesystem::path& device, const std::filesystem::path& procRoot);

// The process that holds a lock (flock, or a lock on its whole length) on device, as
// "<program> (pid <n>)", from procRoot's locks table; empty when none is found.
std::string lockHolderOf(const std::filesystem::path& device, const std::filesystem::path& procRoot);

}  // namespace quillmate
