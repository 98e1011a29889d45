/*
 * Keeps one redrawable line on the terminal while log lines go to stdout. The public methods take
 * the mutex and the Locked helpers rely on it being held, since one thread cannot lock a
 * std::mutex twice. shown_ says whether the line is on screen: drawLocked sets it, hideLocked
 * clears it, and log lines and notes hide the line before they print.
 */
#include "cli/console.h"

namespace quillmate::cli {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

void Console::logLine(const std::string& prefix, std::string_view line) {
    const std::lock_guard lock(mutex_);
    hideLocked();
    std::fwrite(prefix.data(), 1, prefix.size(), stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Without a status the bar stays away until the next setProgress, which then draws even an
    // unchanged figure because shown_ is false.
    redrawStatusLocked();
}

void Console::setProgress(std::size_t slot, const std::string& name, int percent) {
    if (!terminal_) return;
    const std::lock_guard lock(mutex_);
    const auto bar = bars_.find(slot);
    if (shown_ && bar != bars_.end() && bar->second == std::pair(name, percent)) return;
    bars_[slot] = {name, percent};
    drawLocked();
}

void Console::hideProgress() {
    const std::lock_guard lock(mutex_);
    hideLocked();
}

void Console::endProgress(std::size_t slot) {
    const std::lock_guard lock(mutex_);
    bars_.erase(slot);
}

std::size_t Console::barCount() {
    const std::lock_guard lock(mutex_);
    return bars_.size();
}

void Console::setStatus(const std::string& text) {
    const std::lock_guard lock(mutex_);
    if (text == status_) return;
    status_ = text;
    // An empty text takes the old line away, and redrawStatusLocked then draws nothing; the bars
    // return with the next progress call.
    if (terminal_) {
        hideLocked();
        redrawStatusLocked();
    } else if (!text.empty()) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

void Console::note(const std::string& text) {
    const std::lock_guard lock(mutex_);
    hideLocked();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    redrawStatusLocked();
}

void Console::redrawStatusLocked() {
    // The null check matters: drawLocked writes to terminal_ without one of its own.
    if (terminal_ && !status_.empty()) drawLocked();
}

void Console::drawLocked() {
    // A status line changes length; the line is cleared first so nothing of a longer one stays.
    // Built by appending: GCC 12 at -O3 warns falsely about string concatenations here.
    std::string text = status_.empty() ? "\r" : "\r\033[K";
    text += status_;
    const auto figure = [&](const std::string& name, int percent, const char* before, const char* after) {
        text += before;
        text += name;
        text += ' ';
        text += std::to_string(percent);
        text += '%';
        text += after;
    };
    if (!status_.empty()) {
        for (const auto& [slot, bar] : bars_) figure(bar.first, bar.second, "  ", "");
    } else if (bars_.size() == 1) {
        const int percent = bars_.begin()->second.second;
        // At 55 percent, 55 * 40 / 100 gives 22 marks and leaves 18 dots, so the bar keeps its
        // width as it fills.
        const int filled = percent * kBarWidth / 100;
        text += '[';
        text.append(static_cast<std::size_t>(filled), '#');
        text.append(static_cast<std::size_t>(kBarWidth - filled), '.');
        text += "] ";
        text += std::to_string(percent);
        text += '%';
    } else {
        for (const auto& [slot, bar] : bars_) figure(bar.first, bar.second, "", "  ");
    }
    std::fputs(text.c_str(), terminal_);
    std::fflush(terminal_);
    shown_ = true;
}

void Console::hideLocked() {
    if (!terminal_ || !shown_) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    shown_ = false;
}

void ConsoleLog::append(std::string_view line) {
    // The console's lock covers the printing only, not this list.
    lines_.emplace_back(line);
    console_.logLine(prefix_, line);
}

}  // namespace quillmate::cli
