#include "app/win32/taskbar_button_win32.h"

#include "app/window_design.h"

namespace quillmate::app {

Win32TaskbarButton::Win32TaskbarButton(HWND window)
    : window_(window), buttonCreatedMessage_(RegisterWindowMessageW(L"TaskbarButtonCreated")) {
    // A program started as administrator would not hear from the shell otherwise.
    ChangeWindowMessageFilterEx(window_, buttonCreatedMessage_, MSGFLT_ALLOW, nullptr);
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comStarted_ = SUCCEEDED(started);  // S_FALSE too: each success is paired with an uninitialise
}

Win32TaskbarButton::~Win32TaskbarButton() {
    if (taskbar_) taskbar_->Release();
    if (comStarted_) CoUninitialize();
}

void Win32TaskbarButton::buttonCreated() {
    if (taskbar_) return show();
    void* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &made))) return;
    auto* const shells = static_cast<ITaskbarList3*>(made);
    buttonCreated(*shells);
    shells->Release();
}

void Win32TaskbarButton::buttonCreated(ITaskbarList3& taskbar) {
    if (&taskbar != taskbar_) {
        if (FAILED(taskbar.HrInit())) return;
        taskbar.AddRef();
        if (taskbar_) taskbar_->Release();
        taskbar_ = &taskbar;
    }
    show();
}

void Win32TaskbarButton::show() {
    if (!taskbar_) return;
    taskbar_->SetProgressState(window_, state_);
    if (state_ != TBPF_NOPROGRESS) taskbar_->SetProgressValue(window_, percent_, kProgressMax);
}

void Win32TaskbarButton::showProgress(int percent) {
    state_ = TBPF_NORMAL;
    percent_ = percent;
    show();
}

// A failure before any transfer would be an empty red bar: it fills the button.
void Win32TaskbarButton::showFailure() {
    state_ = TBPF_ERROR;
    if (percent_ == 0) percent_ = kProgressMax;
    show();
}

void Win32TaskbarButton::clearProgress() {
    state_ = TBPF_NOPROGRESS;
    percent_ = 0;
    show();
}

void Win32TaskbarButton::flashUnlessInFront() {
    if (GetForegroundWindow() == window_) return;
    FLASHWINFO flash{sizeof flash, window_, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
}

}  // namespace quillmate::app
