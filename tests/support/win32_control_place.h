#pragma once
// Where a window's control is, in its parent's client coordinates.
#include <windows.h>

namespace quillmate::app {

inline RECT placeIn(HWND parent, HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace quillmate::app
