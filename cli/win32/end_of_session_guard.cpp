#include "cli/win32/end_of_session_guard.h"

#include "os/win32/win32_text.h"
#include "os/write_hold.h"

namespace quillmate::cli {
namespace {

constexpr UINT kWriteBegins = WM_APP + 1;
constexpr UINT kWriteEnds = WM_APP + 2;

void enableConsoleClose(bool enable) {
    if (const HWND console = GetConsoleWindow())
        EnableMenuItem(GetSystemMenu(console, FALSE), SC_CLOSE, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// Its state lives in the window (GWLP_USERDATA: 1 while the write runs), touched only by the
// window's thread.
LRESULT CALLBACK guardProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWriteBegins:
        SetWindowLongPtrW(window, GWLP_USERDATA, 1);
        ShutdownBlockReasonCreate(window, wideText(kWriteHoldWhy).c_str());
        enableConsoleClose(false);
        return 0;
    case kWriteEnds:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ShutdownBlockReasonDestroy(window);
        enableConsoleClose(true);
        return 0;
    case WM_QUERYENDSESSION:
        return GetWindowLongPtrW(window, GWLP_USERDATA) ? FALSE : TRUE;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

EndOfSessionGuard::EndOfSessionGuard() {
    const HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!made) return;
    thread_ = std::thread([this, made] { serve(made); });
    WaitForSingleObject(made, INFINITE);
    CloseHandle(made);
}

EndOfSessionGuard::~EndOfSessionGuard() {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);  // DefWindowProc destroys it
    if (thread_.joinable()) thread_.join();
}

void EndOfSessionGuard::serve(HANDLE made) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = guardProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when a guard before this one registered it
    window_ = CreateWindowExW(0, kWindowClass, L"Quillmate", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
    SetEvent(made);
    if (!window_) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    window_ = nullptr;
}

void EndOfSessionGuard::writeBegins() {
    if (window_) SendMessageW(window_, kWriteBegins, 0, 0);
}

void EndOfSessionGuard::writeEnds() {
    if (window_) SendMessageW(window_, kWriteEnds, 0, 0);
}

}  // namespace quillmate::cli
