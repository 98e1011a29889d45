// quillmate: the window. `quillmate --trace FILE` writes a wire trace of every session.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/qt/quillmate_application.h"
#include "app/qt/quit_signals.h"
#include "app/qt/tform1.h"
#include "app/real_receiver_access.h"
#include "app/window_start.h"
#include "frontend/port_forms_help.h"
#include "os/standard_streams.h"
#include "link/serial/system_ports.h"

namespace {

// Whether a message box can be shown: a display to show it on, and a platform that draws.
bool displayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view name = platform ? platform : "";
    if (name.starts_with("offscreen") || name.starts_with("minimal")) return false;
    const auto set = [](const char* variable) { return std::getenv(variable) && *std::getenv(variable); };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// The help's last lines: which ports a build with stand-in images may write to.
std::string simulatedPortsHelp() {
    return quillmate::wrapped("", "QUILLMATE_SIMULATED_PORTS: the ports that lead to a simulated receiver, each " +
                                      quillmate::declarablePorts({"a pseudo-terminal (/dev/pts/7)"}) +
                                      ", separated by ':' (an address is read whole). A build with stand-in firmware "
                                      "images writes only to these and to quillmate-sim.") +
           "Qt reads its own options (-style, -platform).\n";
}

// Qt reads these itself, with one dash or two.
bool isQtOption(std::string_view option) {
    static constexpr std::string_view kQtOptions[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry", "qwindowicon",
        "qwindowtitle", "reverse", "session", "style", "stylesheet", "widgetcount", "display", "geometry", "name",
        "title", "visual", "ncols", "cmap", "nograb", "dograb", "sync"};
    while (option.starts_with('-')) option.remove_prefix(1);
    return std::find(std::begin(kQtOptions), std::end(kQtOptions), option) != std::end(kQtOptions);
}

}  // namespace

int main(int argc, char** argv) {
    quillmate::ensureStandardStreamsOpen();
    // Checked before the toolkit starts, so that a refusal is said on stderr with or without a
    // display; where one is, in a message box too.
    const quillmate::app::WindowStart start = quillmate::app::readWindowStart({argv, argv + argc}, isQtOption);
    if (start.asks == quillmate::app::WindowStart::Asks::help) {
        std::fputs(quillmate::app::windowHelpText(simulatedPortsHelp()).c_str(), stdout);
        return 0;
    }
    if (start.asks == quillmate::app::WindowStart::Asks::version) {
        std::fputs(quillmate::app::windowVersionText(QUILLMATE_VERSION).c_str(), stdout);
        return 0;
    }
    if (!start.problem.empty()) {
        std::fprintf(stderr, "quillmate: %s\n", start.problem.c_str());
        if (displayAvailable()) {
            quillmate::app::QuillmateApplication application(argc, argv);
            application.showException(QString::fromStdString(start.problem));
        }
        return start.exitStatus;
    }
    quillmate::app::QuillmateApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmate"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMATE_VERSION));
    const quillmate::app::RealReceiverAccess real(
        quillmate::makeSystemPort(), quillmate::makeSerialDeviceMap(), start.tracePath, quillmate::app::windowTraceHeader(QUILLMATE_VERSION));
    if (const std::string problem = real.problem(); !problem.empty()) {
        application.showException(QString::fromStdString(problem));
        return 2;
    }
    quillmate::app::TForm1 Form1(real.access());
    // A signal is a close request: a running session winds down first, then the window closes
    // and the program ends. A hang-up leaves nobody to ask, so it never cuts a write short.
    quillmate::app::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &quillmate::app::QuitSignals::quitRequested, &Form1,
                     [&Form1](int signalNumber) { Form1.requestQuit(signalNumber != SIGHUP); });
    Form1.show();
    const int status = QApplication::exec();
    // The log goes with the window: what the last session ended as, and what to do next, stays.
    if (const std::string sentence = Form1.closingSentence(); !sentence.empty())
        std::fprintf(stderr, "%s\n", sentence.c_str());
    return status;
}
