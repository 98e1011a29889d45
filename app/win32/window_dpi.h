#pragma once
// The window at its monitor's pixels per inch: its DPI, the system's message font at that DPI,
// the design's lengths scaled to that font, and the frame around a client area. The
// per-monitor calls exist only from Windows 10 1607 on (and in Wine), so each is looked up at
// run time, with the system-wide DPI of earlier Windows as the fallback.
#include <windows.h>

#include "app/window_design.h"

namespace quillmate::app {

// The DPI the window is drawn at: its monitor's where the system tracks it, else the system's.
UINT windowDpi(HWND window);

// A length on the screen given in pixels at 96 DPI (the window's place), at dpi.
int scaledToDpi(int designPixels, UINT dpi);

// The design's lengths for a font of the given line height: the design's, scaled by that
// height over the design's font's, so the layout keeps its proportions and its texts' room
// (a form library's scaling by text height).
class DesignScale {
public:
    explicit DesignScale(int textHeight) : textHeight_(textHeight) {}
    int operator()(int designPixels) const;
    Place operator()(const Place& designed) const;

private:
    int textHeight_;
};

// The line height of a font, in pixels.
int textHeightOf(HFONT font);

// The system's message font (the one its own dialogs use) at dpi.
LOGFONTW messageFontAt(UINT dpi);

// The size of a window whose client area is width by height at dpi.
SIZE frameSizeAround(int width, int height, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace quillmate::app
