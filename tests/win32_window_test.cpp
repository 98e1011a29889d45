// The native window under Wine, built for real and driven by its own messages (a port picked
// in the selector, a click on Start, a close) against the in-process simulated receiver in
// virtual time.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>  // after windows.h, which it needs
#include <shobjidl.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/tools/simulated_receiver_access.h"
#include "app/tools/watched_clock.h"
#include "app/win32/taskbar_button_win32.h"
#include "app/win32/tform1.h"
#include "app/win32/window_icon.h"
#include "app/window_design.h"
#include "frontend/unsafe_notices.h"
#include "os/win32/win32_text.h"
#include "support/win32_control_place.h"

namespace quillmate::app {
namespace {

// Cuts the log at each CR LF and adds what follows the last one, so the result is never empty:
// "a\r\nb" gives "a" (start 0, end 1) and then, from start 3, "b". An empty log gives one empty
// string, and a log ending in a line break gives an empty last entry, which the tests that count
// lines would notice.
std::vector<std::string> logLines(const TForm1& form) {
    std::vector<std::string> lines;
    const std::string text = windowText(form.Memo1);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Compares to the pixel, with no allowance for rounding, so it holds only where the window is
// drawn at the design's own scale. A RECT's right and bottom lie just outside it, so the
// differences are the width and height themselves.
void expectPlace(HWND parent, HWND child, const Place& designed, const char* name) {
    const RECT rect = placeIn(parent, child);
    EXPECT_EQ(rect.left, designed.left) << name;
    EXPECT_EQ(rect.top, designed.top) << name;
    EXPECT_EQ(rect.right - rect.left, designed.width) << name;
    EXPECT_EQ(rect.bottom - rect.top, designed.height) << name;
}

int barPosition(const TForm1& form) { return static_cast<int>(SendMessageW(form.ProgressBar1, PBM_GETPOS, 0, 0)); }

// The colour the log is painted with, as the log itself asks its parent for it.
COLORREF paintedLogColour(const TForm1& form) {
    // The parent answers this message in two ways: it returns the brush for the area and sets the
    // text's background colour in the context it is given. Both are read here, because a log whose
    // two colours differ would show its lines as strips of another colour.
    const HDC context = GetDC(form.Memo1);
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        form.handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(context), reinterpret_cast<LPARAM>(form.Memo1)));
    LOGBRUSH drawn{};
    GetObjectW(brush, sizeof drawn, &drawn);
    // Read before the context is released, since its settings need not outlast the release.
    const COLORREF background = GetBkColor(context);
    ReleaseDC(form.Memo1, context);
    EXPECT_EQ(background, drawn.lbColor);
    return drawn.lbColor;
}

// CB_SETCURSEL changes the selection without notifying the parent, so the notification a user's
// pick would cause is sent by hand. The control id is passed as 0, which leaves the form only the
// handle in lParam to tell the selector by.
void pick(const TForm1& form, int index) {
    SendMessageW(form.ComboBox1, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(form.handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(form.ComboBox1));
}

// Sent, not posted: the call returns when the click has been handled, and the tests read the
// result of the finished session straight after it.
void clickStart(const TForm1& form) { SendMessageW(form.Button1, BM_CLICK, 0, 0); }

// Ctrl+A as the keyboard gives it: Ctrl down in the thread's key state, the key sent to the
// field, and the form's own message loop turning it into the field's character.
void pressCtrlA(TForm1& form, HWND field) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE ctrlBefore = keys[VK_CONTROL];
    // The high bit of an entry marks the key as down.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    // The repeat count is in the low word and the scan code in bits 16 to 23, which makes
    // 0x1E0001.
    constexpr LPARAM kKeyA = 1 | (0x1E << 16);  // once, scan code of A
    // Posted, because only a message taken from the queue passes through the form's loop and is
    // translated there. The loop has to run before Ctrl is put back: the translation looks at the
    // key state, and without Ctrl it would yield a plain letter.
    PostMessageW(field, WM_KEYDOWN, 'A', kKeyA);
    form.pumpMessages();
    // Without this, later input in the same thread would still be seen as typed with Ctrl held
    // down.
    keys[VK_CONTROL] = ctrlBefore;
    SetKeyboardState(keys);
}

// Posts finished characters, so no key state or translation is involved. Each char is widened by
// itself, so the text has to be plain ASCII.
void type(TForm1& form, HWND field, std::string_view text) {
    for (const char c : text) PostMessageW(field, WM_CHAR, static_cast<WPARAM>(c), 1);
    form.pumpMessages();
}

TEST(Win32Window, StartsAsDesigned) {
    SimulatedReceiverAccess sim;
    TForm1 form(sim.access);
    ShowWindow(form.handle(), SW_SHOWNORMAL);
    EXPECT_EQ(windowText(form.handle()), kWindowCaption);
    RECT client;
    GetClientRect(form.handle(), &client);
    EXPECT_EQ(client.right, kClientWidth);
    EXPECT_EQ(client.bottom, kClientHeight);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(form.handle(), GWL_STYLE));
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME));  // fixed size, no maximise

    const RECT label = placeIn(form.handle(), form.Label1);  // as wide as its caption needs, at least the design's
    EXPECT_EQ(label.left, kLabelPlace.left);
    EXPECT_EQ(label.top, kLabelPlace.top);
    EXPECT_GE(label.right - label.left, kLabelPlace.width);
    expectPlace(form.handle(), form.Button1, kStartPlace, "Button1");
    expectPlace(form.handle(), form.Memo1, kLogPlace, "Memo1");
    expectPlace(form.handle(), form.ProgressBar1, kProgressPlace, "ProgressBar1");
    const RECT selector = placeIn(form.handle(), form.ComboBox1);  // its field
    EXPECT_EQ(selector.left, kSelectorPlace.left);
    EXPECT_EQ(selector.top, kSelectorPlace.top);
    EXPECT_EQ(selector.right - selector.left, kSelectorPlace.width);
    EXPECT_EQ(selector.bottom - selector.top, kSelectorPlace.height);  // with the designed font installed

    // The system's message font, as its own dialogs have it.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    for (const HWND control : {form.Label1, form.ComboBox1, form.Button1, form.Memo1}) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(metrics.lfMessageFont.lfFaceName));
        EXPECT_EQ(font.lfHeight, metrics.lfMessageFont.lfHeight);
        EXPECT_EQ(font.lfWeight, metrics.lfMessageFont.lfWeight);
    }
    EXPECT_EQ(windowText(form.Label1), kLabelCaption);
    EXPECT_EQ(windowText(form.Button1), kStartCaption);
    EXPECT_EQ(SendMessageW(form.ComboBox1, CB_GETCOUNT, 0, 0), 256);
    EXPECT_EQ(SendMessageW(form.ComboBox1, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(windowText(form.ComboBox1), "Auto");
    wchar_t last[16] = {};
    SendMessageW(form.ComboBox1, CB_GETLBTEXT, 255, reinterpret_cast<LPARAM>(last));
    EXPECT_EQ(latin1Text(last), "COM255:");
    EXPECT_EQ(logLines(form), std::vector<std::string>{noticeLine()});
    // It says what must answer on the port it names: nothing does on a Windows PC by itself.
    EXPECT_NE(noticeLine().find("To try the window without a receiver, a simulated receiver must answer on a COM port: "
                                "a receiver simulator on one end of a virtual null-modem pair"),
              std::string::npos);
    EXPECT_NE(noticeLine().find("set QUILLMATE_SIMULATED_PORTS=COM7 (the pair's other end)"), std::string::npos);
    EXPECT_EQ(barPosition(form), 0);
    EXPECT_EQ(SendMessageW(form.ProgressBar1, PBM_GETRANGE, FALSE, 0), kProgressMax);
    // Tab order: the selector, Start, the log.
    EXPECT_EQ(GetNextDlgTabItem(form.handle(), form.ComboBox1, FALSE), form.Button1);
    EXPECT_EQ(GetNextDlgTabItem(form.handle(), form.Button1, FALSE), form.Memo1);
}

// The colour of one pixel of an icon drawn at its own size on white.
COLORREF iconPixel(HICON icon, int size, int x, int y) {
    const HDC screen = GetDC(nullptr);
    const HDC canvas = CreateCompatibleDC(screen);
    // Made to match the screen, not the canvas: a new memory context holds a monochrome bitmap,
    // and one compatible with it would lose the colour that is to be read.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    const HGDIOBJ before = SelectObject(canvas, bitmap);
    const RECT all{0, 0, size, size};
    // A new bitmap has no defined contents, and the transparent parts of the icon let them show
    // through.
    FillRect(canvas, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(canvas, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    const COLORREF pixel = GetPixel(canvas, x, y);
    // The bitmap has to be out of the context before it can be deleted.
    SelectObject(canvas, before);
    DeleteObject(bitmap);
    DeleteDC(canvas);
    ReleaseDC(nullptr, screen);
    return pixel;
}

// Gives 0 if the handle is no icon, so that the size comparison fails instead of reading an empty
// structure. GetIconInfo creates copies of the icon's bitmaps for the caller, which are therefore
// deleted here.
int iconWidth(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return 0;
    BITMAP colour{};
    // A monochrome icon has no colour bitmap. Its mask then holds two images one above the other,
    // so the height would be double, but the width is still the icon's.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof colour, &colour);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return colour.bmWidth;
}

TEST(Win32Window, ShowsTheProgramsIconBigAndSmall) {
    SimulatedReceiverAccess sim;
    TForm1 form(sim.access);
    const auto big = reinterpret_cast<HICON>(GetClassLongPtrW(form.handle(), GCLP_HICON));
    const auto small = reinterpret_cast<HICON>(GetClassLongPtrW(form.handle(), GCLP_HICONSM));
    EXPECT_EQ(iconWidth(big), GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(iconWidth(small), GetSystemMetrics(SM_CXSMICON));
    // The receiver's blue body of app/quillmate.svg, left of its dial, not the system's icon.
    constexpr COLORREF kBody = RGB(0x2f, 0x5d, 0x8a);
    // The sample point is given in 64ths of the icon's size and rounded down: (5, 20) in an icon
    // of 32 pixels, (2, 10) in one of 16.
    for (const auto& [icon, size] : {std::pair{big, GetSystemMetrics(SM_CXICON)},
                                     std::pair{small, GetSystemMetrics(SM_CXSMICON)}})
        EXPECT_EQ(iconPixel(icon, size, size * 10 / 64, size * 40 / 64), kBody) << size << " px";
}

TEST(Win32Window, StartRunsAWholeSessionAndTurnsTheLogGreen) {
    SimulatedReceiverAccess sim;
    // The callback is made before the form, because the form is built with the clock. The pointer
    // stays null until the form exists, and the callback does nothing up to then.
    TForm1* shown = nullptr;
    bool startWasDisabled = true;
    int checks = 0;
    std::vector<int> barPositions;
    WatchedClock clock(sim.clock, [&] {
        if (!shown || !shown->sessionRunning()) return;
        // Once false it stays false, so a single moment with either control enabled during the
        // session is enough to fail the test.
        startWasDisabled = startWasDisabled && !IsWindowEnabled(shown->Button1) && !IsWindowEnabled(shown->ComboBox1);
        // Three attempts are enough, and the counter goes on rising, so the check after the
        // session can tell that the callback ran beyond them.
        if (checks++ < 3) {
            PostMessageW(shown->Button1, BM_CLICK, 0, 0);  // disabled: nothing happens
            shown->Button1Click();                         // and the session refuses to start twice
        }
        // Only changes are recorded, so the number of entries tells how often the bar moved, not
        // how often the clock was used.
        if (barPositions.empty() || barPositions.back() != barPosition(*shown))
            barPositions.push_back(barPosition(*shown));
    });
    TForm1 form(ReceiverAccess{sim.port, clock, sim.map});
    shown = &form;
    ShowWindow(form.handle(), SW_SHOWNORMAL);
    pick(form, 0);
    clickStart(form);

    // Without this, a callback that never found a session running would leave startWasDisabled
    // true and prove nothing.
    EXPECT_GT(checks, 3);
    EXPECT_TRUE(startWasDisabled);
    EXPECT_TRUE(IsWindowEnabled(form.Button1));
    EXPECT_TRUE(IsWindowEnabled(form.ComboBox1));
    // One opening in spite of the extra clicks and direct calls made while the session ran.
    EXPECT_EQ(sim.port.opens(), 1);
    EXPECT_FALSE(sim.port.isOpen());
    const std::vector<std::string> lines = logLines(form);
    // Asserted, since the lines below are read by index up to 19.
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "VCP found on COM65: [USBSER000]");
    EXPECT_EQ(lines[17], "NemeriX NS1030A, SW Release Version 4.0.13_PROD");
    EXPECT_EQ(lines[18], "Done.");
    EXPECT_EQ(lines[19].rfind("Re-flash confirmed: ", 0), 0u) << lines[19];  // the closing sentence
    EXPECT_EQ(paintedLogColour(form), RGB(0, 192, 0));
    EXPECT_GT(barPositions.size(), 10u);
    EXPECT_EQ(barPosition(form), 99);  // the position set before the last request
}

TEST(Win32Window, APickedPortIsTheSessionsPort) {
    SimulatedReceiverAccess sim;
    TForm1 form(sim.access);
    pick(form, 97);
    clickStart(form);
    EXPECT_EQ(logLines(form).front(), "VCP found on COM97: []");
}

// What would disturb a re-flash on the receiver Auto finds leads the log, once, and the
// session goes on. Windows' own findings name nothing unsafe yet: a stand-in gives one, and
// one that is not unsafe, which the window does not say.
TEST(Win32Window, SaysWhatWouldDisturbAReflashAtTheHeadOfTheLogAndGoesOn) {
    SimulatedReceiverAccess sim;
    std::vector<std::string> looked;
    sim.access.unsafeNotices = [&looked](const PortTarget& target, SerialDeviceMap& map) {
        return unsafeNotices(target, map, {}, [&looked](const std::string& device) {
            looked.push_back(device);
            return std::vector<PathFinding>{{"brltty's rule 85-brltty.rules claims 1d6b:0104", true, false},
                                            {"gpsd's rule 60-gpsd.rules hands 1d6b:0104 to gpsd", false, false}};
        });
    };
    TForm1 form(sim.access);
    pick(form, 0);
    clickStart(form);
    const std::vector<std::string> lines = logLines(form);
    EXPECT_EQ(looked, std::vector<std::string>{"\\\\.\\COM65"});  // the receiver Auto found
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "COM65 (\\\\.\\COM65): before the re-flash: brltty's rule 85-brltty.rules claims 1d6b:0104");
    EXPECT_EQ(lines[1], "VCP found on COM65: [USBSER000]");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("before the re-flash") != std::string::npos; }),
              1);
    EXPECT_EQ(lines[lines.size() - 2], "Done.");
}

// Ctrl+A selects a field's whole text, so that what is typed next replaces it; Start with a
// typed text that names no port says so and opens nothing.
TEST(Win32Window, CtrlAThenTypingReplacesAFieldsTextAndStartSaysTypedTextNamesNoPort) {
    SimulatedReceiverAccess sim;
    TForm1 form(sim.access);
    ShowWindow(form.handle(), SW_SHOWNORMAL);
    const HWND selectorField = FindWindowExW(form.ComboBox1, nullptr, L"Edit", nullptr);
    ASSERT_NE(selectorField, nullptr);
    for (const HWND field : {form.Memo1, selectorField}) {
        SendMessageW(field, EM_SETSEL, 2, 2);  // the caret inside the text, as a click leaves it
        pressCtrlA(form, field);
        type(form, field, "COM5x");
        EXPECT_EQ(windowText(field), "COM5x");
    }
    clickStart(form);
    EXPECT_EQ(logLines(form), std::vector<std::string>{"COM5x names no port: type COMn, rfc2217://HOST:PORT or usb:SERIAL"});
    EXPECT_EQ(sim.port.opens(), 0);
}

// A close, or the end of the Windows session (log-off, shut-down), mid-transfer: the write
// goes on to its end, then the session stops and the window closes.
TEST(Win32Window, ClosingDuringTheWriteFinishesItThenCloses) {
    for (const UINT request : {UINT{WM_CLOSE}, UINT{WM_QUERYENDSESSION}}) {
        SCOPED_TRACE(request == WM_CLOSE ? "WM_CLOSE" : "WM_QUERYENDSESSION");
        SimulatedReceiverAccess sim;
        TForm1* shown = nullptr;
        bool closeAsked = false;
        bool stayedOpen = true;
        std::string lastLog;
        WatchedClock clock(sim.clock, [&] {
            if (!shown || !shown->handle()) return;
            if (closeAsked) {
                stayedOpen = stayedOpen && IsWindowVisible(shown->handle());
                lastLog = windowText(shown->Memo1);
            } else if (barPosition(*shown) >= 20 &&
                       windowText(shown->Memo1).find("Programming Application...") != std::string::npos) {
                closeAsked = true;
                if (request == WM_CLOSE) {
                    PostMessageW(shown->handle(), WM_CLOSE, 0, 0);
                } else {
                    EXPECT_EQ(SendMessageW(shown->handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
                }
            }
        });
        TForm1 form(ReceiverAccess{sim.port, clock, sim.map});
        shown = &form;
        ShowWindow(form.handle(), SW_SHOWNORMAL);
        const HWND window = form.handle();
        clickStart(form);

        EXPECT_TRUE(closeAsked);
        EXPECT_TRUE(stayedOpen);  // until the session had unwound
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(form.handle(), nullptr);
        EXPECT_FALSE(sim.port.isOpen());
        EXPECT_NE(lastLog.find("GPS module reported programming ok"), std::string::npos) << lastLog;
        EXPECT_NE(lastLog.find("Stopping once the new firmware is written (about "), std::string::npos) << lastLog;
        EXPECT_EQ(lastLog.find("GPS module has rebooted"), std::string::npos) << lastLog;
        EXPECT_TRUE(sim.receiver.seen().saw("released"));  // the release ran whole
        EXPECT_FALSE(sim.receiver.passingThrough());
        EXPECT_TRUE(sim.receiver.module().firmwareWhole());
        // What the program says on stderr as the window ends: the session's closing sentence.
        EXPECT_TRUE(form.closingSentence().starts_with("Stopped by the user once the new firmware was written"))
            << form.closingSentence();
    }
}

// A second close during the write asks first; Yes stops at once and nothing follows the release.
// The closes come right after a batch of frames twice what the device holds was queued: what
// is still queued must be discarded, or it reaches the bridge after its release.
TEST(Win32Window, ASecondCloseDuringTheWriteAsksAndYesStopsAtOnce) {
    for (const bool stopNow : {false, true}) {
        SCOPED_TRACE(stopNow ? "Yes" : "No");
        sim::ReceiverConfig config;
        config.requestSizes = {7936};  // 31 frames of 256 bytes to a batch
        SimulatedReceiverAccess sim(config);
        TForm1* shown = nullptr;
        int closes = 0;
        std::vector<std::string> questions;
        const auto batchJustQueued = [&] {
            const auto& writes = sim.receiver.seen().writes;
            return !writes.empty() && writes.back().bytes.size() >= 7936 && sim.clock.now() - writes.back().at < sim::ms(50);
        };
        WatchedClock clock(sim.clock, [&] {
            if (!shown || !shown->handle() || closes >= 2) return;
            if (barPosition(*shown) >= 20 && batchJustQueued() &&
                windowText(shown->Memo1).find("Programming Application...") != std::string::npos) {
                ++closes;
                SendMessageW(shown->handle(), WM_CLOSE, 0, 0);
            }
        });
        TForm1 form(ReceiverAccess{sim.port, clock, sim.map});
        form.setForcedStopAsker([&](const std::string& question) {
            questions.push_back(question);
            PostMessageW(form.handle(), TForm1::kForcedStopAnswer, stopNow ? 1 : 0, 0);
        });
        shown = &form;
        ShowWindow(form.handle(), SW_SHOWNORMAL);
        clickStart(form);

        EXPECT_EQ(closes, 2);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Stop now? The module will be left without working firmware, and this program cannot "
                                "reach a module in that state.");
        EXPECT_EQ(form.handle(), nullptr);
        EXPECT_FALSE(sim.port.isOpen());
        EXPECT_EQ(sim.receiver.module().firmwareWhole(), !stopNow);
        sim.receiver.advanceTo(sim.clock.now() + sim::ms(10'000));  // what is still on its way arrives
        EXPECT_EQ(sim.receiver.seen().bytesAfterRelease, 0);
        EXPECT_TRUE(sim.receiver.seen().saw("released"));
    }
}

TEST(Win32Window, WithNoSessionRunningTheWindowsSessionMayEnd) {
    SimulatedReceiverAccess sim;
    TForm1 form(sim.access);
    EXPECT_EQ(SendMessageW(form.handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
}

TEST(Win32Window, AnEscapingExceptionIsShownAndTheWindowStaysUsable) {
    SimulatedReceiverAccess sim;
    // Counts down over two clicks: at 2 the first session throws a standard exception, at 1 the
    // second throws an int, and at 0 the clock works normally.
    int failures = 2;
    WatchedClock clock(sim.clock, [&] {
        if (failures == 2) {
            // Lowered before the throw, so that any use of the clock while the session unwinds
            // does not throw the same exception again.
            --failures;
            throw std::runtime_error("the clock failed");
        }
        if (failures == 1) {
            --failures;
            throw 42;
        }
    });
    TForm1 form(ReceiverAccess{sim.port, clock, sim.map});
    std::vector<std::string> shown;
    form.setExceptionDisplay([&](const std::string& message) { shown.push_back(message); });
    clickStart(form);
    clickStart(form);
    // An int carries no text, so the second message is empty, but it is still shown.
    EXPECT_EQ(shown, (std::vector<std::string>{"the clock failed", ""}));
    EXPECT_TRUE(IsWindowEnabled(form.Button1));
    EXPECT_FALSE(form.sessionRunning());
    EXPECT_EQ(sim.port.opens(), 2);  // the port, closed on the way out, opened again
    EXPECT_FALSE(sim.port.isOpen());
}

// The shell's taskbar list as the button sees it: each progress call recorded, "state S" or
// "value V/M", with the window it was for; every other call is no part of the button's job.
class RecordingTaskbarList final : public ITaskbarList3 {
public:
    std::vector<std::string> calls;
    std::vector<HWND> windows;
    int inits = 0;
    ULONG references = 1;  // the test's own

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == IID_ITaskbarList || id == IID_ITaskbarList2 || id == IID_ITaskbarList3) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE HrInit() override {
        ++inits;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG done, ULONGLONG total) override {
        return record(window, "value " + std::to_string(done) + "/" + std::to_string(total));
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG state) override {
        const char* name = state == TBPF_NOPROGRESS ? "none" : state == TBPF_NORMAL ? "normal" : state == TBPF_ERROR ? "error" : "other";
        return record(window, std::string("state ") + name);
    }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return unexpected("AddTab"); }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return unexpected("DeleteTab"); }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return unexpected("ActivateTab"); }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return unexpected("SetActiveAlt"); }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return unexpected("MarkFullscreenWindow"); }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return unexpected("RegisterTab"); }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return unexpected("UnregisterTab"); }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return unexpected("SetTabOrder"); }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return unexpected("SetTabActive"); }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return unexpected("ThumbBarAddButtons"); }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return unexpected("ThumbBarUpdateButtons"); }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return unexpected("ThumbBarSetImageList"); }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return unexpected("SetOverlayIcon"); }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return unexpected("SetThumbnailTooltip"); }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return unexpected("SetThumbnailClip"); }

private:
    HRESULT record(HWND window, std::string call) {
        calls.push_back(std::move(call));
        windows.push_back(window);
        return S_OK;
    }
    HRESULT unexpected(const char* call) { return record(nullptr, std::string("unexpected ") + call); }
};

// Each thing the session shows on the button reaches the shell's list as a state and, but
// for no progress, a value out of 100; once the shell makes the button again (Explorer
// restarted) the new list is shown what the old one last showed, and each list is let go.
TEST(Win32TaskbarButton, ShowsEachStepThroughTheShellsList) {
    SimulatedReceiverAccess sim;
    TForm1 form(sim.access);
    const HWND window = form.handle();
    RecordingTaskbarList first, second;
    using Calls = std::vector<std::string>;
    {
        Win32TaskbarButton button(window);
        button.buttonCreated(first);
        EXPECT_EQ(first.inits, 1);
        EXPECT_EQ(first.references, 2u);
        const auto step = [&](const std::function<void()>& act) {
            first.calls.clear();
            act();
            return first.calls;
        };
        EXPECT_EQ(step([&] { button.clearProgress(); }), (Calls{"state none"}));
        EXPECT_EQ(step([&] { button.showProgress(42); }), (Calls{"state normal", "value 42/100"}));
        EXPECT_EQ(step([&] { button.showProgress(99); }), (Calls{"state normal", "value 99/100"}));
        EXPECT_EQ(step([&] { button.showFailure(); }), (Calls{"state error", "value 99/100"}));
        EXPECT_EQ(step([&] { button.clearProgress(); }), (Calls{"state none"}));
        // A failure before any transfer fills the button in the error colour.
        EXPECT_EQ(step([&] { button.showFailure(); }), (Calls{"state error", "value 100/100"}));
        EXPECT_EQ(step([&] { button.showProgress(7); }), (Calls{"state normal", "value 7/100"}));
        for (const HWND shown : first.windows) EXPECT_EQ(shown, window);
        first.calls.clear();
        button.buttonCreated(second);
        EXPECT_EQ(first.references, 1u) << "the old list is let go";
        EXPECT_EQ(second.calls, (Calls{"state normal", "value 7/100"}));
        EXPECT_TRUE(first.calls.empty());
    }
    EXPECT_EQ(second.references, 1u) << "the button lets its list go when it goes";
}

}  // namespace
}  // namespace quillmate::app
