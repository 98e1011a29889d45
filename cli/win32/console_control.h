#pragma once
// The console control handler that QuitRequest installs. Ctrl-C and Ctrl-Break ask to quit
// (a second one insists); a console close, log-off or shut-down forces the stop and holds the
// process, as long as Windows allows, until the sessions have ended (QuitRequest's end).
// Tests deliver events through it, as Windows would.
#include <windows.h>

namespace quillmate::cli {

BOOL WINAPI onConsoleControl(DWORD event);

}  // namespace quillmate::cli
