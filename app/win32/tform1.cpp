#include "app/win32/tform1.h"

#include <commctrl.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "app/win32/taskbar_button_win32.h"
#include "app/win32/window_dpi.h"
#include "app/win32/window_icon.h"
#include "app/window_design.h"
#include "os/win32/win32_text.h"
#include "os/write_hold.h"

namespace quillmate::app {
namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr int kDropDownHeight = 200;  // the selector's open list below its field
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;

HFONT createMessageFont(UINT dpi) {
    const LOGFONTW message = messageFontAt(dpi);
    return CreateFontIndirectW(&message);
}

// The form's frame at dpi, for its layout drawn with a font of textHeight.
SIZE formFrameSize(UINT dpi, int textHeight) {
    const DesignScale scaled(textHeight);
    return frameSizeAround(scaled(kClientWidth), scaled(kClientHeight), kFormStyle, kFormExStyle, dpi);
}

COLORREF confirmedGreen() { return RGB(kConfirmedGreen[0], kConfirmedGreen[1], kConfirmedGreen[2]); }

class MemoLog final : public SessionLog {
public:
    explicit MemoLog(TForm1& form) : form_(form) {}
    void append(std::string_view line) override { form_.appendLine(line); }
    void clear() override { form_.clearLog(); }
    void setColour(LogColour colour) override {
        form_.setLogColour(colour == LogColour::green ? confirmedGreen() : GetSysColor(COLOR_WINDOW));
    }

private:
    TForm1& form_;
};

class BarProgress final : public ProgressBar {
public:
    explicit BarProgress(const TForm1& form) : form_(form) {}
    void setPosition(int percent) override {
        SendMessageW(form_.ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    }

private:
    const TForm1& form_;
};

class ComboSelector final : public SelectorControl {
public:
    explicit ComboSelector(const TForm1& form) : form_(form) {}
    int pickedIndex() const override { return static_cast<int>(SendMessageW(form_.ComboBox1, CB_GETCURSEL, 0, 0)); }
    std::string shownText() const override { return windowText(form_.ComboBox1); }

private:
    const TForm1& form_;
};

class MessagePump final : public EventPump {
public:
    explicit MessagePump(TForm1& form) : form_(form) {}
    QuitLevel pumpEvents() override {
        form_.pumpMessages();
        return QuitLevel::none;
    }

private:
    TForm1& form_;
};

class FormControls final : public WindowControls {
public:
    explicit FormControls(TForm1& form) : form_(form) {}
    void enableStart(bool enabled) override {
        EnableWindow(form_.Button1, enabled);
        EnableWindow(form_.ComboBox1, enabled);
    }
    void closeWindow() override {
        if (form_.handle()) DestroyWindow(form_.handle());
    }
    void askToForceStop(std::string_view question) override { form_.askToForceStop(std::string(question)); }

private:
    TForm1& form_;
};

// The program's own icon at the size the system asks for (the taskbar and Alt+Tab take the big
// one, the caption the small one); a program built without it shows the system's.
HICON windowIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
    if (HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(QUILLMATE_WINDOW_ICON), IMAGE_ICON,
                                 GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED))
        return static_cast<HICON>(icon);
    return LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

void registerClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    if (GetClassInfoExW(instance, kClassName, &windowClass)) return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;  // the form subclasses itself at creation
    windowClass.hInstance = instance;
    windowClass.hIcon = windowIcon(instance, SM_CXICON, SM_CYICON);
    windowClass.hIconSm = windowIcon(instance, SM_CXSMICON, SM_CYSMICON);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
}

// Created anywhere: placeControls gives every child its place and size at the window's DPI.
HWND createChild(HWND parent, DWORD exStyle, const wchar_t* className, std::string_view text, DWORD style) {
    return CreateWindowExW(exStyle, className, wideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                           parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void moveTo(HWND control, const Place& at) {
    SetWindowPos(control, nullptr, at.left, at.top, at.width, at.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE textExtent(HWND control, HFONT font, std::string_view text) {
    const std::wstring wide = wideText(text);
    const HDC context = GetDC(control);
    const HGDIOBJ before = SelectObject(context, font);
    SIZE extent{};
    GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &extent);
    SelectObject(context, before);
    ReleaseDC(control, context);
    return extent;
}

}  // namespace

std::string windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return latin1Text(text);
}

// The question runs on a thread of its own, so this thread's waits keep the write going;
// the answer comes back as a message.
void askInMessageBox(HWND form, const std::string& question) {
    std::thread([form, text = wideText(question)] {
        const int answer = MessageBoxW(nullptr, text.c_str(), L"Quillmate",
                                       MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
        PostMessageW(form, TForm1::kForcedStopAnswer, answer == IDYES ? 1 : 0, 0);
    }).detach();
}

void showErrorBox(HWND owner, const std::string& message) {
    MessageBoxW(owner, wideText(message).c_str(), L"Quillmate", MB_OK | MB_ICONERROR);
}

// No quillmate-sim here: a simulated receiver answers on a COM port of its own, declared
// before the window starts, and nothing answers there unless the user puts a simulator
// there. COM numbers are the system's own.
std::string noticeLine() {
    return app::noticeLine("a COM port named in QUILLMATE_SIMULATED_PORTS (not a USB serial port; names separated by ';')",
                           "To try the window without a receiver, a simulated receiver must answer on a COM port: a "
                           "receiver simulator on one end of a virtual null-modem pair (Quillmate for Windows brings "
                           "none; quillmate-cli.exe --simulate has one built in). Then, in a console, set "
                           "QUILLMATE_SIMULATED_PORTS=COM7 (the pair's other end), start quillmate.exe from there, pick "
                           "COM7 and press Start.",
                           {});
}

struct TForm1::Seams {
    explicit Seams(TForm1& form, const ReceiverAccess& receiver)
        : log(form),
          progress(form),
          selector(form),
          pump(form),
          controls(form),
          taskbar(form.handle()),
          session(receiver, log, progress, selector, pump, controls, taskbar) {}
    MemoLog log;
    BarProgress progress;
    ComboSelector selector;
    MessagePump pump;
    FormControls controls;
    Win32TaskbarButton taskbar;
    WindowSession session;
};

TForm1::TForm1(const ReceiverAccess& receiver)
    : display_([this](const std::string& message) { showErrorBox(handle_, message); }),
      asker_([this](const std::string& question) { askInMessageBox(handle_, question); }) {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    registerClass(instance);
    logColour_ = GetSysColor(COLOR_WINDOW);
    logBrush_ = CreateSolidBrush(logColour_);

    // Its DPI is known once it exists (the monitor it lands on decides): sized after.
    handle_ = CreateWindowExW(kFormExStyle, kClassName, wideText(kWindowCaption).c_str(), kFormStyle, kWindowLeft,
                              kWindowTop, kClientWidth, kClientHeight, nullptr, nullptr, instance, nullptr);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm1::windowProcedure));
    createControls();
    const UINT dpi = windowDpi(handle_);
    applyDpi(dpi, POINT{scaledToDpi(kWindowLeft, dpi), scaledToDpi(kWindowTop, dpi)});
    seams_ = std::make_unique<Seams>(*this, receiver);
}

void TForm1::createControls() {
    // Created in tab order: the selector, Start, the log, the bar.
    Label1 = createChild(handle_, 0, L"STATIC", kLabelCaption, SS_LEFT);
    ComboBox1 = createChild(handle_, 0, L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL);
    for (int index = 0; index < kSelectorItems; ++index)
        SendMessageW(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wideText(selectorItem(index)).c_str()));
    SendMessageW(ComboBox1, CB_SETCURSEL, 0, 0);
    Button1 = createChild(handle_, 0, L"BUTTON", kStartCaption, WS_TABSTOP | BS_PUSHBUTTON);
    // Editable, wrapping at the edge, no scroll bars: the designed log.
    Memo1 = createChild(handle_, WS_EX_CLIENTEDGE, L"EDIT", noticeLine(),
                        WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN);
    SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
    ProgressBar1 = createChild(handle_, 0, PROGRESS_CLASSW, "", PBS_SMOOTH);
    SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, kProgressMax);
    SendMessageW(ProgressBar1, PBM_SETSTEP, 1, 0);
    SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);
}

void TForm1::applyDpi(UINT dpi, POINT topLeft) {
    const HFONT font = createMessageFont(dpi);
    for (const HWND window : {handle_, Label1, ComboBox1, Button1, Memo1, ProgressBar1})
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (font_) DeleteObject(font_);
    font_ = font;
    const int textHeight = textHeightOf(font_);
    const SIZE frame = formFrameSize(dpi, textHeight);
    SetWindowPos(handle_, nullptr, topLeft.x, topLeft.y, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the system draws the frame at another DPI than it said (Wine's stays at the
    // system's), the client area is what counts.
    const DesignScale scaled(textHeight);
    RECT client;
    GetClientRect(handle_, &client);
    const int wider = scaled(kClientWidth) - client.right;
    const int higher = scaled(kClientHeight) - client.bottom;
    if (wider != 0 || higher != 0)
        SetWindowPos(handle_, nullptr, 0, 0, frame.cx + wider, frame.cy + higher,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    placeControls();
    InvalidateRect(handle_, nullptr, TRUE);
}

void TForm1::placeControls() {
    // The label is as big as its caption needs where the system's font is bigger than the
    // design's, as a label sized to its text is.
    const DesignScale scaled(textHeightOf(font_));
    Place label = scaled(kLabelPlace);
    const SIZE caption = textExtent(Label1, font_, kLabelCaption);
    label.width = std::max(label.width, static_cast<int>(caption.cx));
    label.height = std::max(label.height, static_cast<int>(caption.cy));
    moveTo(Label1, label);

    // A selector's field is as high as its font makes it (the design's 21 is that height for
    // its font): it keeps its row, centred where the design centres it.
    const Place selector = scaled(kSelectorPlace);
    moveTo(ComboBox1, {selector.left, selector.top, selector.width, selector.height + scaled(kDropDownHeight)});
    RECT field;
    GetWindowRect(ComboBox1, &field);
    const int fieldTop = selector.top + (selector.height - static_cast<int>(field.bottom - field.top)) / 2;
    SetWindowPos(ComboBox1, nullptr, selector.left, fieldTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    moveTo(Button1, scaled(kStartPlace));
    moveTo(Memo1, scaled(kLogPlace));
    moveTo(ProgressBar1, scaled(kProgressPlace));
}

TForm1::~TForm1() {
    if (handle_) DestroyWindow(handle_);
    DeleteObject(logBrush_);
    DeleteObject(font_);
}

bool TForm1::sessionRunning() const { return seams_->session.running(); }

std::string TForm1::closingSentence() const { return seams_->session.closingSentence(); }

void TForm1::Button1Click() {
    seams_->session.start();
    if (handle_) ShutdownBlockReasonDestroy(handle_);
}

void TForm1::answerForcedStop(bool stopNow) { seams_->session.answerForcedStop(stopNow); }

void TForm1::appendLine(std::string_view line) {
    const int end = GetWindowTextLengthW(Memo1);
    SendMessageW(Memo1, EM_SETSEL, static_cast<WPARAM>(end), end);
    const std::wstring text = (end > 0 ? L"\r\n" : L"") + wideText(line);
    SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(Memo1, EM_SCROLLCARET, 0, 0);
}

void TForm1::clearLog() { SetWindowTextW(Memo1, L""); }

void TForm1::setLogColour(COLORREF colour) {
    if (colour == logColour_) return;
    DeleteObject(logBrush_);
    logColour_ = colour;
    logBrush_ = CreateSolidBrush(colour);
    InvalidateRect(Memo1, nullptr, TRUE);
}

void TForm1::pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that owns it
            return;
        }
        dispatch(message);
    }
}

int TForm1::run(int showCommand) {
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
    MSG message;
    while (handle_ && GetMessageW(&message, nullptr, 0, 0) > 0) dispatch(message);
    return 0;
}

void TForm1::dispatch(MSG& message) {
    if (selectAllOnCtrlA(message)) return;
    if (handle_ && IsDialogMessageW(handle_, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// The system's edit control does not select all on Ctrl+A everywhere (Wine's does not), and a
// typed port would then be added to "Auto": the form does it for its fields, the selector's
// and the log.
bool TForm1::selectAllOnCtrlA(const MSG& message) const {
    constexpr WPARAM kCtrlA = 0x01;  // the character the keyboard gives for Ctrl+A
    if (message.message != WM_CHAR || message.wParam != kCtrlA) return false;
    if (message.hwnd != Memo1 && GetParent(message.hwnd) != ComboBox1) return false;
    SendMessageW(message.hwnd, EM_SETSEL, 0, -1);
    return true;
}

LRESULT CALLBACK TForm1::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    // An exception that escapes a handler is shown, and the window stays usable.
    try {
        return form->handle(message, wParam, lParam);
    } catch (...) {
        form->display_(currentExceptionMessage());
    }
    return 0;
}

LRESULT TForm1::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (seams_ && message == seams_->taskbar.buttonCreatedMessage()) {
        seams_->taskbar.buttonCreated();
        return 0;
    }
    switch (message) {
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) == Button1 && HIWORD(wParam) == BN_CLICKED) {
                Button1Click();
                return 0;
            }
            break;
        case WM_CTLCOLOREDIT:
            if (reinterpret_cast<HWND>(lParam) == Memo1) {
                const auto context = reinterpret_cast<HDC>(wParam);
                SetBkColor(context, logColour_);
                SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
                return reinterpret_cast<LRESULT>(logBrush_);
            }
            break;
        case WM_CLOSE:
            if (seams_->session.requestClose()) DestroyWindow(handle_);
            return 0;  // otherwise it closes when the session has wound down
        case WM_QUERYENDSESSION:
            // Refused while a session runs, which winds down and closes the window. While the
            // firmware is being written the write goes on to its end first (stopping earlier
            // would leave the module without firmware), and Windows shows the user why.
            if (seams_->session.requestClose(false)) return TRUE;
            if (seams_->session.writing()) ShutdownBlockReasonCreate(handle_, wideText(kWriteHoldWhy).c_str());
            return FALSE;
        case WM_GETDPISCALEDSIZE: {
            // Asked before a move to another DPI: the size that DPI's font makes, so the place
            // the system then suggests fits it.
            const HFONT font = createMessageFont(static_cast<UINT>(wParam));
            *reinterpret_cast<SIZE*>(lParam) = formFrameSize(static_cast<UINT>(wParam), textHeightOf(font));
            DeleteObject(font);
            return TRUE;
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another DPI, or the user changed the scale: the window goes
            // where the system suggests, at the size, font and layout of the new DPI.
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            applyDpi(HIWORD(wParam), POINT{suggested->left, suggested->top});
            return 0;
        }
        case kForcedStopAnswer:
            answerForcedStop(wParam != 0);
            return 0;
        case WM_NCDESTROY: {
            const HWND window = std::exchange(handle_, nullptr);
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace quillmate::app
