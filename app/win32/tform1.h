#pragma once
// The main window in the Win32 API: port selector, Start, the log and the progress bar,
// drawn as designed with the system's own controls. What Start and a close do is the shared
// WindowSession's; this file only creates, draws and hands the controls over.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/window_session.h"

namespace quillmate::app {

class TForm1 {
public:
    explicit TForm1(const ReceiverAccess& receiver);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The form's window; null once it has been closed.
    HWND handle() const { return handle_; }
    HWND Label1 = nullptr;
    HWND ComboBox1 = nullptr;
    HWND Button1 = nullptr;
    HWND Memo1 = nullptr;
    HWND ProgressBar1 = nullptr;

    bool sessionRunning() const;
    // The last session's closing sentence, empty before the first.
    std::string closingSentence() const;
    void Button1Click();

    // The answer to "stop the write at once?", posted by the question's box.
    static constexpr UINT kForcedStopAnswer = WM_APP + 1;
    void answerForcedStop(bool stopNow);
    // How the question is put; the default is a message box on a thread of its own. Tests
    // answer it themselves.
    void setForcedStopAsker(std::function<void(const std::string&)> asker) { asker_ = std::move(asker); }
    void askToForceStop(const std::string& question) { asker_(question); }

    // The application's error display for an exception that escapes a handler; the default
    // is a message box. The window stays usable.
    void setExceptionDisplay(std::function<void(const std::string&)> display) { display_ = std::move(display); }

    // The log: one line of 8-bit text at the end, all cleared, its background colour.
    void appendLine(std::string_view line);
    void clearLog();
    void setLogColour(COLORREF colour);
    COLORREF logColour() const { return logColour_; }

    // Shows the window and runs the event loop until the window is closed.
    int run(int showCommand);

    // Handles every pending message of this thread, with the form's keyboard navigation.
    void pumpMessages();

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    // Font, size and places for the window's DPI, at topLeft: at creation and when it moves to
    // a monitor of another DPI.
    void applyDpi(UINT dpi, POINT topLeft);
    void placeControls();
    // One message of this thread, with the form's keyboard navigation and Ctrl+A.
    void dispatch(MSG& message);
    bool selectAllOnCtrlA(const MSG& message) const;

    struct Seams;

    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH logBrush_ = nullptr;
    COLORREF logColour_ = 0;
    std::function<void(const std::string&)> display_;
    std::function<void(const std::string&)> asker_;
    std::unique_ptr<Seams> seams_;
};

// The log's notice line at start.
std::string noticeLine();

// A window's text (a control's contents, a caption) as 8-bit text.
std::string windowText(HWND window);

// Asks the question in a message box (Yes, No; No first) without holding up this thread, and
// posts TForm1::kForcedStopAnswer to form with the answer.
void askInMessageBox(HWND form, const std::string& question);

// The application's error display: a message box over owner (may be null).
void showErrorBox(HWND owner, const std::string& message);

}  // namespace quillmate::app
