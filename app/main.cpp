// quillmate: the window. `quillmate --trace FILE` writes a wire trace of every session.
#include <fstream>
#include <memory>
#include <optional>

#include "app/quillmate_application.h"
#include "app/quit_signals.h"
#include "app/tform1.h"
#include "images/image_check.h"
#include "link/posix_serial_port.h"
#include "link/standard_streams.h"
#include "link/tracing_serial_port.h"

namespace {

// The real port behind a wire trace, for the window's sessions.
struct TracedPlatform {
    explicit TracedPlatform(const std::string& path) : file(path, std::ios::app), traced(port, clock, file) {}
    quillmate::PosixSerialPort port;
    quillmate::SteadyClock clock;
    std::ofstream file;
    quillmate::TracingSerialPort traced;
    quillmate::LinuxSerialDeviceMap map;
    quillmate::app::Platform platform{traced, clock, map,
                                      [this] { return port.openProblem(); }};
};

}  // namespace

int main(int argc, char** argv) {
    quillmate::ensureStandardStreamsOpen();
    quillmate::app::QuillmateApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmate"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMATE_VERSION));
    const QStringList arguments = QApplication::arguments();
    std::unique_ptr<TracedPlatform> traced;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--trace")); at > 0) {
        if (at + 1 >= arguments.size()) {
            application.showException(QStringLiteral("--trace needs a file to write the trace to"));
            return 2;
        }
        traced = std::make_unique<TracedPlatform>(arguments.at(at + 1).toStdString());
        if (!traced->file) {
            application.showException(QStringLiteral("Cannot write the trace to ") + arguments.at(at + 1));
            return 2;
        }
    }
    if (const std::string problem = quillmate::verifyBuiltInImages(); !problem.empty()) {
        application.showException(QStringLiteral("The built-in firmware images are damaged: ") +
                                  QString::fromStdString(problem));
        return 1;
    }
    quillmate::app::TForm1 Form1(traced ? &traced->platform : nullptr);
    // A signal is a close request: a running session winds down first, then the window closes
    // and the program ends.
    quillmate::app::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &quillmate::app::QuitSignals::quitRequested, &Form1, [&Form1] { Form1.close(); });
    Form1.show();
    return QApplication::exec();
}
