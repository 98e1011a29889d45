// The native window at the DPI the system runs at, and after a move to a monitor of another
// DPI: the design scaled whole, every control inside the client area and clear of the others,
// and every caption whole in its control's font. ctest runs it under Wine
// at 96, 144 and 192 DPI (Windows' 100, 150 and 200 %) and names the DPI in
// QUILLMATE_EXPECTED_DPI.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>  // after windows.h, which it needs

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/tools/simulated_receiver_access.h"
#include "app/win32/tform1.h"
#include "app/window_design.h"
#include "os/win32/win32_text.h"
#include "support/win32_control_place.h"

namespace quillmate::app {
namespace {

UINT expectedDpi() {
    const char* dpi = std::getenv("QUILLMATE_EXPECTED_DPI");
    return dpi ? static_cast<UINT>(std::atoi(dpi)) : 0;
}

UINT screenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

int atDpi(int designPixels, UINT dpi) { return MulDiv(designPixels, static_cast<int>(dpi), 96); }

// A length of the design drawn with a font of the given line height.
int forTextHeight(int designPixels, int textHeight) { return MulDiv(designPixels, textHeight, kDesignTextHeight); }

int textHeightOf(HWND control) {
    const HDC context = GetDC(control);
    const HGDIOBJ before = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, before);
    ReleaseDC(control, context);
    return static_cast<int>(metrics.tmHeight);
}

std::string shown(const RECT& rect) {
    char text[64];
    std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", rect.left, rect.top, rect.right, rect.bottom);
    return text;
}

SIZE textExtent(HWND control, std::wstring_view text) {
    const HDC context = GetDC(control);
    const HGDIOBJ before = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(context, text.data(), static_cast<int>(text.size()), &extent);
    SelectObject(context, before);
    ReleaseDC(control, context);
    return extent;
}

// Where a text of the control has room: a label's or a button's client area, a selector's field.
RECT roomForText(HWND control) {
    COMBOBOXINFO selector{};
    selector.cbSize = sizeof selector;
    if (GetComboBoxInfo(control, &selector)) return selector.rcItem;
    RECT client;
    GetClientRect(control, &client);
    return client;
}

void expectTextFits(HWND control, std::string_view text) {
    const SIZE extent = textExtent(control, wideText(text));
    const RECT room = roomForText(control);
    EXPECT_LE(extent.cx, room.right - room.left) << '"' << text << "\" is cut in " << shown(room);
    EXPECT_LE(extent.cy, room.bottom - room.top) << '"' << text << "\" is cut in " << shown(room);
}

// The window as designed, at dpi: the system's message font at dpi; every length the
// design's times that font's line height over the design's (give or take a pixel of rounding),
// which is at least dpi / 96; the label at least as big; nothing outside or overlapping;
// every caption whole.
void expectLaidOutAt(const TForm1& form, UINT dpi) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    const int textHeight = textHeightOf(form.Button1);
    RECT client;
    GetClientRect(form.handle(), &client);
    EXPECT_NEAR(client.right, forTextHeight(kClientWidth, textHeight), 1);
    EXPECT_NEAR(client.bottom, forTextHeight(kClientHeight, textHeight), 1);
    EXPECT_GE(client.right, atDpi(kClientWidth, dpi) - 1);
    EXPECT_GE(client.bottom, atDpi(kClientHeight, dpi) - 1);

    const std::vector<std::pair<HWND, Place>> controls{{form.Label1, kLabelPlace},
                                                       {form.ComboBox1, kSelectorPlace},
                                                       {form.Button1, kStartPlace},
                                                       {form.Memo1, kLogPlace},
                                                       {form.ProgressBar1, kProgressPlace}};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto& [control, designed] = controls[i];
        const RECT place = placeIn(form.handle(), control);
        SCOPED_TRACE("control " + std::to_string(i + 1) + " at " + shown(place));
        EXPECT_NEAR(place.left, forTextHeight(designed.left, textHeight), 1);
        if (control != form.ComboBox1) {
            EXPECT_NEAR(place.top, forTextHeight(designed.top, textHeight), 1);
        }
        if (control == form.Label1) {  // sized to its caption where the font asks for more
            EXPECT_GE(place.right - place.left, forTextHeight(designed.width, textHeight) - 1);
        } else if (control == form.ComboBox1) {  // its field as high as its font makes it, on the designed row
            EXPECT_NEAR(place.right - place.left, forTextHeight(designed.width, textHeight), 1);
            EXPECT_LE(place.bottom - place.top, forTextHeight(designed.height, textHeight) + 1);
            EXPECT_NEAR(place.top + place.bottom, forTextHeight(2 * designed.top + designed.height, textHeight), 2);
        } else {
            EXPECT_NEAR(place.right - place.left, forTextHeight(designed.width, textHeight), 1);
            EXPECT_NEAR(place.bottom - place.top, forTextHeight(designed.height, textHeight), 1);
        }
        RECT inside;
        IntersectRect(&inside, &place, &client);
        EXPECT_TRUE(EqualRect(&inside, &place)) << "outside the client area";
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const RECT other = placeIn(form.handle(), controls[j].first);
            RECT overlap;
            EXPECT_FALSE(IntersectRect(&overlap, &place, &other)) << "overlaps control " << j + 1 << " at " << shown(other);
        }
    }

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    for (const auto& [control, designed] : controls) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(metrics.lfMessageFont.lfFaceName));
        EXPECT_NEAR(font.lfHeight, MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), screenDpi()), 1);
    }
    expectTextFits(form.Label1, kLabelCaption);
    expectTextFits(form.Button1, kStartCaption);
    // The selector's drop-down button is the system's: Wine draws it at the system's DPI
    // whatever the window's, so its field has the room of this DPI only at the system's.
    if (dpi == screenDpi())
        for (const int item : {0, 8, 88, kSelectorItems - 1}) expectTextFits(form.ComboBox1, selectorItem(item));
}

TEST(Win32WindowDpi, OpensScaledToTheSystemsDpi) {
    ASSERT_NE(expectedDpi(), 0u) << "QUILLMATE_EXPECTED_DPI names the DPI this run is set to";
    ASSERT_EQ(screenDpi(), expectedDpi()) << "the system runs at another DPI than this run set";
    SimulatedReceiverAccess sim;
    TForm1 form(sim.access);
    ShowWindow(form.handle(), SW_SHOWNORMAL);
    expectLaidOutAt(form, expectedDpi());
    RECT frame;  // at the designed place on a screen of this DPI
    GetWindowRect(form.handle(), &frame);
    EXPECT_EQ(frame.left, atDpi(kWindowLeft, expectedDpi()));
    EXPECT_EQ(frame.top, atDpi(kWindowTop, expectedDpi()));
}

// What Windows sends when the window moves to a monitor of another DPI, or the user changes
// the scale: the new DPI and the frame it suggests.
TEST(Win32WindowDpi, FollowsAChangeOfDpi) {
    SimulatedReceiverAccess sim;
    TForm1 form(sim.access);
    ShowWindow(form.handle(), SW_SHOWNORMAL);
    for (const UINT dpi : {192u, 96u, 144u, screenDpi()}) {
        SIZE asked{};
        EXPECT_TRUE(SendMessageW(form.handle(), WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&asked)));
        RECT suggested{20, 30, 20 + asked.cx, 30 + asked.cy};
        SendMessageW(form.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        expectLaidOutAt(form, dpi);
        RECT frame;  // where suggested (its size is the system's frame around the client area)
        GetWindowRect(form.handle(), &frame);
        EXPECT_EQ(frame.left, suggested.left);
        EXPECT_EQ(frame.top, suggested.top);
    }
}

}  // namespace
}  // namespace quillmate::app
