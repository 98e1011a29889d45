// quillmate.exe: the window. `quillmate --trace FILE` writes a wire trace of every session.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/real_receiver_access.h"
#include "app/win32/tform1.h"
#include "app/window_start.h"
#include "link/standard_streams.h"
#include "link/system_ports.h"

// Reads the command line, prepares access to the receiver and runs the window, each step fed by
// the one before. A bad command line ends with the status readWindowStart chose, and a receiver
// access that reports a problem with 2, both before any window exists. An exception from these
// steps ends in one handler that shows its message.
int main(int argc, char** argv) {
    quillmate::ensureStandardStreamsOpen();
    try {
        const quillmate::app::WindowStart start = quillmate::app::readWindowStart({argv, argv + argc});
        if (!start.problem.empty()) {
            std::fprintf(stderr, "quillmate: %s\n", start.problem.c_str());
            quillmate::app::showErrorBox(nullptr, start.problem);
            return start.exitStatus;
        }
        const quillmate::app::RealReceiverAccess real(
            quillmate::makeSystemPort(), quillmate::makeSerialDeviceMap(), start.tracePath, quillmate::app::windowTraceHeader(QUILLMATE_VERSION));
        if (const std::string problem = real.problem(); !problem.empty()) {
            quillmate::app::showErrorBox(nullptr, problem);
            return 2;
        }
        // Declared after real, so the form is destroyed first, while the access it was given still
        // exists.
        quillmate::app::TForm1 Form1(real.access());
        return Form1.run(SW_SHOWNORMAL);
    } catch (...) {
        quillmate::app::showErrorBox(nullptr, quillmate::app::currentExceptionMessage());
    }
    return 0;
}
