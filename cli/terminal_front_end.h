#pragma once
// The command line's side of the core's seams: the log on stdout, a progress bar on a
// terminal's stderr, and Ctrl-C as the quit request.
#include <csignal>
#include <cstdio>

#include "link/front_end.h"

namespace quillmate::cli {

class TerminalProgress final : public ProgressBar {
public:
    explicit TerminalProgress(std::FILE* terminal) : terminal_(terminal) {}  // null: no bar
    void setPosition(int percent) override;
    // Clears the bar's line so a log line can be printed; the next position draws it again.
    void hide();

private:
    std::FILE* terminal_;
    bool shown_ = false;
    int last_ = -1;
};

class StdoutLog final : public SessionLog {
public:
    explicit StdoutLog(TerminalProgress& progress) : progress_(progress) {}
    void append(std::string_view line) override;
    void clear() override {}
    void setColour(LogColour colour) override { colour_ = colour; }
    LogColour colour() const { return colour_; }

private:
    TerminalProgress& progress_;
    LogColour colour_ = LogColour::window;
};

// Ctrl-C (SIGINT), SIGTERM and a hang-up (SIGHUP) ask the session to quit; it winds down
// and releases the bridge before the program ends. SIGPIPE is ignored: a reader of stdout
// that went away must not cut a session short.
class SignalPump final : public EventPump {
public:
    // The signals whose handlers this installs, for threads that must leave them alone.
    static constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

    SignalPump();
    bool pumpEvents() override;
    // The signal that asked to quit, 0 when none did.
    static int quitSignal();
};

}  // namespace quillmate::cli
