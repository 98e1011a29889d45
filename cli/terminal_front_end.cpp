/*
 * Draws a percentage bar on one terminal line, writes log lines to stdout and turns quit signals
 * into a flag that is polled. A log line hides the bar first, since both may share one screen, and
 * the next position draws it again. The flag belongs to the process, not to a SignalPump object.
 */
#include "cli/terminal_front_end.h"

#include <string>

namespace quillmate::cli {
namespace {

volatile std::sig_atomic_t receivedQuitSignal = 0;  // the one thing a signal handler may touch

void onQuitSignal(int number) {
    if (receivedQuitSignal == 0) receivedQuitSignal = number;  // the first one tells the exit status
}

constexpr int kBarWidth = 40;

}  // namespace

void TerminalProgress::setPosition(int percent) {
    // A repeated percentage is skipped only while the bar is shown, so the same value draws again
    // after hide().
    if (!terminal_ || (percent == last_ && shown_)) return;
    last_ = percent;
    shown_ = true;
    // Rounds down: 99 gives 39 of 40 marks. percent must stay within 0 to 100, or one of the two
    // string lengths turns negative.
    const int filled = percent * kBarWidth / 100;
    std::fprintf(terminal_, "\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), '.').c_str(), percent);
    std::fflush(terminal_);
}

void TerminalProgress::hide() {
    if (!terminal_ || !shown_) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    shown_ = false;
}

void StdoutLog::append(std::string_view line) {
    progress_.hide();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

SignalPump::SignalPump() {
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = 0;  // no SA_RESTART: a sleeping wait wakes at once
    sigemptyset(&action.sa_mask);
    for (int number : kQuitSignals) sigaction(number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool SignalPump::pumpEvents() { return receivedQuitSignal != 0; }
int SignalPump::quitSignal() { return receivedQuitSignal; }

}  // namespace quillmate::cli
