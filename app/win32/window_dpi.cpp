/*
 * Works out the window's DPI, font and frame size, and scales designed pixels by DPI or by text
 * height. The per-DPI functions of user32 are looked up at run time, so the program still starts
 * on a Windows without them and falls back to system-wide values. The form takes a font from
 * messageFontAt, measures it with textHeightOf, and gives the size scaled by that height to
 * frameSizeAround.
 */
#include "app/win32/window_dpi.h"

namespace quillmate::app {
namespace {

constexpr UINT kDesignDpi = 96;  // the design's pixels are these

// A function of user32 that older Windows lack, or null.
template <typename Function>
Function user32Function(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return nullptr;
    // Through a generic function pointer: GetProcAddress's own type says nothing of the signature.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

UINT systemDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

}  // namespace

UINT windowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // A zero means the window was not valid; the system's DPI then stands in.
    if (const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow"))
        if (const UINT dpi = getDpiForWindow(window); dpi > 0) return dpi;
    return systemDpi();
}

int scaledToDpi(int designPixels, UINT dpi) {
    return MulDiv(designPixels, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

int DesignScale::operator()(int designPixels) const { return MulDiv(designPixels, textHeight_, kDesignTextHeight); }

Place DesignScale::operator()(const Place& designed) const {
    // Edges rather than sizes are scaled, so neighbours that touch in the design still touch.
    const int left = (*this)(designed.left);
    const int top = (*this)(designed.top);
    // At a scale of 1.5, left 1 and width 1 become left 2 and right 3, so width 1; a neighbour
    // designed at 2 also starts at 3.
    return {left, top, (*this)(designed.left + designed.width) - left, (*this)(designed.top + designed.height) - top};
}

int textHeightOf(HFONT font) {
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    const bool measured = GetTextMetricsW(screen, &metrics);
    // The caller owns the font and may delete it, so it must not stay selected.
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    // The fallback scales the design one to one; a height of zero would shrink every place to
    // nothing.
    return measured && metrics.tmHeight > 0 ? static_cast<int>(metrics.tmHeight) : kDesignTextHeight;
}

LOGFONTW messageFontAt(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ParametersForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    if (const auto forDpi = user32Function<ParametersForDpiFunction>("SystemParametersInfoForDpi"))
        if (forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) return metrics.lfMessageFont;
    // The font the system gives at its own DPI, brought to this one.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        LOGFONTW font = metrics.lfMessageFont;
        // The sign survives: -12 at a system DPI of 96 becomes -18 at 144.
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi()));
        return font;
    }
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font;
}

SIZE frameSizeAround(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
    RECT frame{0, 0, width, height};
    using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    if (const auto adjustForDpi = user32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi"))
        adjustForDpi(&frame, style, FALSE, exStyle, dpi);
    else
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // The frame grows outwards from 0,0, so left and top are usually negative.
    return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace quillmate::app
