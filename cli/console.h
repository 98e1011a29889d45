#pragma once
// The command line's side of the core's seams. stdout carries the sessions' log lines and
// nothing else; a terminal's stderr shows the progress. One lock for both, so the lines of
// several sessions never mix and the progress line is cleared before a log line is printed.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/front_end.h"

namespace quillmate::cli {

class Console {
public:
    explicit Console(std::FILE* progressTerminal) : terminal_(progressTerminal) {}  // null: no progress shown

    void logLine(const std::string& prefix, std::string_view line);
    // One bar for one session, a line of percentages for several.
    void setProgress(std::size_t slot, const std::string& name, int percent);
    void hideProgress();
    void endProgress(std::size_t slot);  // that session's figure leaves the line, and is forgotten
    std::size_t barCount();               // the figures kept: one per session still running
    // A standing status line: on a terminal it leads the progress line and is redrawn after
    // every log line; elsewhere it is printed as a note whenever it changes. Empty: none.
    void setStatus(const std::string& text);
    void note(const std::string& text);  // a line on stderr

private:
    void drawLocked();
    void hideLocked();
    void redrawStatusLocked();

    std::mutex mutex_;
    std::FILE* terminal_;
    std::map<std::size_t, std::pair<std::string, int>> bars_;  // by slot: name and percent
    std::string status_;
    bool shown_ = false;
};

class ConsoleLog final : public SessionLog {
public:
    ConsoleLog(Console& console, std::string prefix) : console_(console), prefix_(std::move(prefix)) {}
    void append(std::string_view line) override;
    void notice(std::string_view line) override { console_.note(prefix_ + std::string(line)); }
    void clear() override { lines_.clear(); }
    void setColour(LogColour colour) override { colour_ = colour; }
    LogColour colour() const { return colour_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    Console& console_;
    std::string prefix_;
    std::vector<std::string> lines_;
    LogColour colour_ = LogColour::window;
};

class ConsoleProgress final : public ProgressBar {
public:
    ConsoleProgress(Console& console, std::size_t slot, std::string name)
        : console_(console), slot_(slot), name_(std::move(name)) {}
    void setPosition(int percent) override { console_.setProgress(slot_, name_, percent); }

private:
    Console& console_;
    std::size_t slot_;
    std::string name_;
};

}  // namespace quillmate::cli
