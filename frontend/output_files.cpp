#include "frontend/output_files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "link/device_names.h"

namespace quillmate {
namespace fs = std::filesystem;
namespace {

std::string partFile(const std::string& path) { return path + ".part"; }

// The file a path names, for telling two spellings of one file apart.
fs::path identity(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::path(path).lexically_normal() : full;
}

// Whether path may be opened for appending: a file or nothing yet, and creatable. The check
// opens it as the run will and leaves no file behind that was not there.
std::string notAFile(const std::string& path) {
    return path + " is a device, a terminal or a folder, not a file: choose a file to write to";
}

std::string problemWith(const std::string& path) {
    if (namesDevice(path)) return notAFile(path);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const bool existed = fs::exists(status);
    if (existed && !fs::is_regular_file(status)) return notAFile(path);
    {
        std::ofstream probe(path, std::ios::app);
        if (!probe) return path + " cannot be created or written";
    }
    if (!existed) fs::remove(path, error);
    return {};
}

std::string problemWith(const OutputFile& file) {
    if (!file.replacedWhole) return problemWith(file.path);
    std::error_code error;
    if (const fs::file_status status = fs::status(file.path, error);
        namesDevice(file.path) || (fs::exists(status) && !fs::is_regular_file(status)))
        return notAFile(file.path);
    // The file is replaced by a rename: its folder must take the file written beside it.
    if (std::string problem = problemWith(partFile(file.path)); !problem.empty())
        return file.path + " cannot be written whole: " + problem;
    return {};
}

}  // namespace

std::string outputFilesProblem(const std::vector<OutputFile>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (identity(files[i].path) == identity(files[j].path))
                return files[j].path + " and " + files[i].path + " are the same file";
        if (std::string problem = problemWith(files[i]); !problem.empty()) return problem;
    }
    return {};
}

bool writeFileWhole(const std::string& path, const std::string& text) {
    const std::string temporary = partFile(path);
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
    fs::rename(temporary, path, error);
    if (error) fs::remove(temporary, error);
    return !error;
}

}  // namespace quillmate
