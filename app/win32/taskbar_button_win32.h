#pragma once
// The window's taskbar button through the shell's ITaskbarList3: progress in the normal or the
// error colour, and a flash. The shell says when the button exists (and again after Explorer
// restarts) with a message of its own; what was shown before is shown again then.
#include <windows.h>

#include <shobjidl.h>

#include "app/taskbar_button.h"

namespace quillmate::app {

class Win32TaskbarButton final : public TaskbarButton {
public:
    explicit Win32TaskbarButton(HWND window);
    ~Win32TaskbarButton() override;
    Win32TaskbarButton(const Win32TaskbarButton&) = delete;
    Win32TaskbarButton& operator=(const Win32TaskbarButton&) = delete;

    // The window procedure hands this message on to buttonCreated.
    UINT buttonCreatedMessage() const { return buttonCreatedMessage_; }
    void buttonCreated();
    // The same through a list given instead of the shell's (a test's recording one): the
    // button holds a reference to it from now on, in place of any it had.
    void buttonCreated(ITaskbarList3& taskbar);

    void showProgress(int percent) override;
    void showFailure() override;
    void clearProgress() override;
    void flashUnlessInFront() override;

private:
    void show();

    HWND window_;
    UINT buttonCreatedMessage_;
    bool comStarted_ = false;
    ITaskbarList3* taskbar_ = nullptr;
    TBPFLAG state_ = TBPF_NOPROGRESS;
    int percent_ = 0;
};

}  // namespace quillmate::app
