// quillmate: the window. `quillmate --trace FILE` writes a wire trace of every session.
#include <csignal>

#include "app/qt/quillmate_application.h"
#include "app/qt/quit_signals.h"
#include "app/qt/tform1.h"
#include "app/real_receiver_access.h"
#include "app/window_start.h"
#include "link/standard_streams.h"
#include "link/system_ports.h"

int main(int argc, char** argv) {
    quillmate::ensureStandardStreamsOpen();
    quillmate::app::QuillmateApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmate"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMATE_VERSION));
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments()) arguments.push_back(argument.toStdString());
    const quillmate::app::WindowStart start = quillmate::app::readWindowStart(arguments);
    if (!start.problem.empty()) {
        application.showException(QString::fromStdString(start.problem));
        return start.exitStatus;
    }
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
    return QApplication::exec();
}
