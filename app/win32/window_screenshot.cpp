// Takes pictures of the native window against the in-process simulated receiver: at start
// with the notice, and the README's mid-transfer and after the session. Each is a 24-bit BMP
// of the window as the screen shows it, caption and frame included, named with the DPI the
// window runs at (window-win32-mid-transfer-144dpi.bmp). Run under Wine, once for each DPI, by
// docs/windows-screenshots.sh.
#include <windows.h>

#include <commctrl.h>  // after windows.h, which it needs

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/tools/simulated_receiver_access.h"
#include "app/tools/watched_clock.h"
#include "app/win32/tform1.h"
#include "app/win32/window_dpi.h"

namespace {

void putLittleEndian(std::vector<char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The window's rectangle of the screen as a bottom-up 24-bit BMP file.
bool shoot(HWND window, const std::string& path) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    RECT rect;
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, previous);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<char> pixels(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height));
    const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rows != height) return false;

    std::vector<char> file;
    const std::uint32_t headers = 14 + 40;
    file.push_back('B');
    file.push_back('M');
    putLittleEndian(file, headers + static_cast<std::uint32_t>(pixels.size()), 4);
    putLittleEndian(file, 0, 4);
    putLittleEndian(file, headers, 4);
    putLittleEndian(file, 40, 4);
    putLittleEndian(file, static_cast<std::uint32_t>(width), 4);
    putLittleEndian(file, static_cast<std::uint32_t>(height), 4);
    putLittleEndian(file, 1, 2);
    putLittleEndian(file, 24, 2);
    for (int field = 0; field < 6; ++field) putLittleEndian(file, 0, 4);
    file.insert(file.end(), pixels.begin(), pixels.end());
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

// Wine draws a window into a surface of its own and hands it to the display a little later:
// time for that, with the window's messages handled meanwhile.
void settle(quillmate::app::TForm1& form) {
    for (int pass = 0; pass < 20; ++pass) {
        form.pumpMessages();
        Sleep(10);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    quillmate::app::SimulatedReceiverAccess simulated;
    quillmate::app::TForm1* shown = nullptr;
    std::string dpi;  // the pictures' names end with it
    bool midShot = false;
    int sinceShot = 0;
    quillmate::app::WatchedClock clock(simulated.clock, [&] {
        // Shoot once the bar is well under way, and only every so often: a shot takes time.
        if (!shown || midShot || ++sinceShot % 500 != 0) return;
        if (SendMessageW(shown->ProgressBar1, PBM_GETPOS, 0, 0) >= 45 &&
            quillmate::app::windowText(shown->Memo1).find("Programming Application...") != std::string::npos) {
            settle(*shown);
            midShot = shoot(shown->handle(), dir + "/window-win32-mid-transfer-" + dpi + "dpi.bmp");
        }
    });
    quillmate::app::TForm1 form(quillmate::app::ReceiverAccess{simulated.port, clock, simulated.map});
    shown = &form;
    dpi = std::to_string(quillmate::app::windowDpi(form.handle()));
    // Where the whole window is on the screen at any DPI: the designed place at 200 % runs off
    // a small one.
    SetWindowPos(form.handle(), nullptr, 16, 16, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(form.handle(), SW_SHOWNORMAL);
    UpdateWindow(form.handle());
    SetForegroundWindow(form.handle());
    settle(form);
    const bool startShot = shoot(form.handle(), dir + "/window-win32-at-start-" + dpi + "dpi.bmp");
    form.Button1Click();  // returns when the session has ended
    settle(form);
    const bool afterShot = shoot(form.handle(), dir + "/window-win32-after-session-" + dpi + "dpi.bmp");
    return startShot && midShot && afterShot ? 0 : 1;
}
