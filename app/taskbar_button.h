#pragma once
// The window's button on the system's taskbar: it shows a session's progress and how it ended,
// so a two-minute write can be followed while the window is behind others.

namespace quillmate::app {

class TaskbarButton {
public:
    virtual ~TaskbarButton() = default;
    virtual void showProgress(int percent) = 0;  // 0 to 100, in the normal colour
    virtual void showFailure() = 0;              // the error colour, until the next session
    virtual void clearProgress() = 0;
    virtual void flashUnlessInFront() = 0;  // a session ended: calls the user back to the window
};

// For a toolkit whose window has no such button.
class NoTaskbarButton final : public TaskbarButton {
public:
    void showProgress(int) override {}
    void showFailure() override {}
    void clearProgress() override {}
    void flashUnlessInFront() override {}
};

}  // namespace quillmate::app
