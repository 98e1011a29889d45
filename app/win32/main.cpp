// quillmate.exe: the window. `quillmate --trace FILE` writes a wire trace of every session.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/real_receiver_access.h"
#include "app/win32/tform1.h"
#include "app/window_start.h"
#include "frontend/port_forms_help.h"
#include "os/standard_streams.h"
#include "link/serial/system_ports.h"

namespace {

// The help's last lines: which ports a build with stand-in images may write to.
std::string simulatedPortsHelp() {
    return quillmate::wrapped("", "QUILLMATE_SIMULATED_PORTS: the ports that lead to a simulated receiver, each " +
                                      quillmate::declarablePorts({"a COM port (COM7; not a USB serial port)"}) +
                                      ", separated by ';'. A build with stand-in firmware images writes only to these.");
}

}  // namespace

int main(int argc, char** argv) {
    quillmate::ensureStandardStreamsOpen();
    try {
        const quillmate::app::WindowStart start = quillmate::app::readWindowStart({argv, argv + argc});
        if (start.asks != quillmate::app::WindowStart::Asks::window) {
            const std::string text = start.asks == quillmate::app::WindowStart::Asks::help
                                         ? quillmate::app::windowHelpText(simulatedPortsHelp())
                                         : quillmate::app::windowVersionText(QUILLMATE_VERSION);
            std::fputs(text.c_str(), stdout);
            // Started from Explorer or a shortcut, a window program has nowhere to print.
            if (!GetStdHandle(STD_OUTPUT_HANDLE)) MessageBoxA(nullptr, text.c_str(), "Quillmate", MB_OK | MB_ICONINFORMATION);
            return 0;
        }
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
        quillmate::app::TForm1 Form1(real.access());
        const int status = Form1.run(SW_SHOWNORMAL);
        // The log goes with the window: what the last session ended as stays, where stderr leads.
        if (const std::string sentence = Form1.closingSentence(); !sentence.empty())
            std::fprintf(stderr, "%s\n", sentence.c_str());
        return status;
    } catch (...) {
        quillmate::app::showErrorBox(nullptr, quillmate::app::currentExceptionMessage());
    }
    return 0;
}
