#include "frontend/output_files.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "os/device_names.h"
#include "link/discovery/echoed_value.h"

namespace quillmate {
namespace fs = std::filesystem;
namespace {

std::string partFile(const std::string& path) { return path + ".part"; }

// The file path ends at, symlinks followed (a dangling one to the file it would create), so
// that a file is written where its link points and the link stays; nothing when the links
// lead round in a loop. As many links as the system itself follows.
constexpr int kMostLinksFollowed = 40;
std::optional<std::string> endOf(const std::string& path) {
    std::error_code error;
    fs::path at = fs::absolute(path, error);
    if (error) at = path;
    for (int followed = 0; followed <= kMostLinksFollowed; ++followed) {
        if (!fs::is_symlink(fs::symlink_status(at, error))) return at.string();
        const fs::path target = fs::read_symlink(at, error);
        if (error) return at.string();
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return std::nullopt;
}

std::string loop(const std::string& path) { return echoed(path) + " is a symlink loop: it leads back to itself"; }

// The file a path names, for telling two spellings of one file apart.
fs::path identity(const std::string& path) {
    std::error_code error;
    const fs::path end = endOf(path).value_or(path);
    const fs::path full = fs::weakly_canonical(end, error);
    return error ? end.lexically_normal() : full;
}

std::string notAFile(const std::string& path) {
    return echoed(path) + " is a device, a terminal or a folder, not a file: choose a file to write to";
}

// Whether path may be opened for appending: a file or nothing yet, and creatable. The check
// opens it as the run will and leaves no file behind that was not there.
std::string problemWith(const std::string& path) {
    if (namesDevice(path)) return notAFile(path);
    const std::optional<std::string> end = endOf(path);
    if (!end) return loop(path);
    std::error_code error;
    const fs::file_status status = fs::status(*end, error);
    const bool existed = fs::exists(status);
    if (existed && !fs::is_regular_file(status)) return notAFile(path);
    {
        std::ofstream probe(*end, std::ios::app);
        if (!probe) return echoed(path) + " cannot be created or written";
    }
    if (!existed) fs::remove(*end, error);
    return {};
}

std::string problemWith(const OutputFile& file) {
    if (file.path.empty()) return "a file name is empty: choose a file to write to";
    if (!file.replacedWhole) return problemWith(file.path);
    const std::optional<std::string> end = endOf(file.path);
    if (!end) return loop(file.path);
    std::error_code error;
    if (const fs::file_status status = fs::status(*end, error);
        namesDevice(file.path) || (fs::exists(status) && !fs::is_regular_file(status)))
        return notAFile(file.path);
    // The file is replaced by a rename: its folder must take the file written beside it.
    if (std::string problem = problemWith(partFile(*end)); !problem.empty())
        return echoed(file.path) + " cannot be written whole: " + problem;
    return {};
}

}  // namespace

std::string outputFilesProblem(const std::vector<OutputFile>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (std::string problem = problemWith(files[i]); !problem.empty()) return problem;
        for (std::size_t j = 0; j < i; ++j)
            if (identity(files[i].path) == identity(files[j].path))
                return echoed(files[j].path) + " and " + echoed(files[i].path) + " are the same file";
    }
    return {};
}

bool writeFileWhole(const std::string& path, const std::string& text) {
    // Through a symlink the file it points to is replaced, never the link.
    const std::optional<std::string> end = endOf(path);
    if (!end) return false;
    const std::string temporary = partFile(*end);
    {
        std::ofstream out(temporary, std::ios::trunc | std::ios::binary);
        out << text;
        out.flush();
        if (!out) {
            std::error_code error;
            fs::remove(temporary, error);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, *end, error);
    if (error) fs::remove(temporary, error);
    return !error;
}

}  // namespace quillmate
