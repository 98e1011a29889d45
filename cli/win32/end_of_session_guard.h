#pragma once
// A console program hears of a log-off, shut-down or restart only once it has been decided
// (CTRL_LOGOFF_EVENT, with seconds to live). A top-level window of its own, never shown, is
// asked first (WM_QUERYENDSESSION): while a firmware is written it says no and gives Windows
// the reason; the console's close button, where the console has a window, is disabled
// meanwhile. Outside the write it lets the session end.
#include <windows.h>

#include <thread>

namespace quillmate::cli {

class EndOfSessionGuard {
public:
    static constexpr const wchar_t* kWindowClass = L"QuillmateCliEndOfSession";

    EndOfSessionGuard();  // the window, on a thread of its own that answers its messages
    ~EndOfSessionGuard();
    EndOfSessionGuard(const EndOfSessionGuard&) = delete;
    EndOfSessionGuard& operator=(const EndOfSessionGuard&) = delete;

    void writeBegins();
    void writeEnds();
    HWND window() const { return window_; }  // null when it could not be made

private:
    void serve(HANDLE made);
    std::thread thread_;
    HWND window_ = nullptr;
};

}  // namespace quillmate::cli
