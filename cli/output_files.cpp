/*
 * Vets output paths and writes text files by way of a temporary one. The check compares each path
 * with those before it, then tries to open it without harming existing content.
 */
#include "cli/output_files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace quillmate::cli {
namespace fs = std::filesystem;
namespace {

// The file a path names, for telling two spellings of one file apart.
fs::path identity(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
    // If the path cannot be resolved, the spelling is tidied instead: a/../b and b still compare
    // equal.
    return error ? fs::path(path).lexically_normal() : full;
}

std::string problemWith(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const bool existed = fs::exists(status);
    if (existed && !fs::is_regular_file(status))
        return path + " is a device, a terminal or a folder, not a file: choose a file to write to";
    {
        // Append mode creates a missing file but does not truncate an existing one.
        std::ofstream probe(path, std::ios::app);
        if (!probe) return path + " cannot be created or written";
    }
    // Removes the empty file the probe made.
    if (!existed) fs::remove(path, error);
    return {};
}

}  // namespace

std::string outputFilesProblem(const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (identity(paths[i]) == identity(paths[j])) return paths[j] + " and " + paths[i] + " are the same file";
        if (std::string problem = problemWith(paths[i]); !problem.empty()) return problem;
    }
    return {};
}

bool writeFileWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    {
        // Being beside the target keeps the rename within one directory.
        std::ofstream out(temporary, std::ios::trunc | std::ios::binary);
        out << text;
        // Buffered text may fail only when flushed, so the check must follow; the block then
        // closes the file before the rename.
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

}  // namespace quillmate::cli
