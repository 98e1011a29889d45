// quillmate: the window.
#include "app/quillmate_application.h"
#include "app/quit_signals.h"
#include "app/tform1.h"
#include "images/image_check.h"
#include "link/standard_streams.h"

int main(int argc, char** argv) {
    quillmate::ensureStandardStreamsOpen();
    quillmate::app::QuillmateApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmate"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMATE_VERSION));
    if (const std::string problem = quillmate::verifyBuiltInImages(); !problem.empty()) {
        application.showException(QStringLiteral("The built-in firmware images are damaged: ") +
                                  QString::fromStdString(problem));
        return 1;
    }
    quillmate::app::TForm1 Form1;
    // A signal is a close request: a running session winds down first, then the window closes
    // and the program ends.
    quillmate::app::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &quillmate::app::QuitSignals::quitRequested, &Form1, [&Form1] { Form1.close(); });
    Form1.show();
    return QApplication::exec();
}
