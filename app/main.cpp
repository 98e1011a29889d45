// quillmate: the window.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/tform1.h"
#include "images/image_check.h"

namespace {

// An exception that escapes an event handler is shown, and the window stays usable.
class QuillmateApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            showException(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            showException(QString());
        }
        return false;
    }
    static void showException(const QString& message) {
        QMessageBox::critical(activeWindow(), QStringLiteral("Quillmate"), message);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QuillmateApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmate"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMATE_VERSION));
    if (const std::string problem = quillmate::verifyBuiltInImages(); !problem.empty()) {
        QuillmateApplication::showException(QStringLiteral("The built-in firmware images are damaged: ") +
                                            QString::fromStdString(problem));
        return 1;
    }
    quillmate::app::TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
