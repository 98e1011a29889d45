/*
 * Runs event delivery inside one catch-all, so an exception stops at the event that raised it and
 * its text goes to the display function, a modal message box unless replaced.
 */
#include "app/qt/quillmate_application.h"

#include <QMessageBox>

#include "app/window_session.h"

namespace quillmate::app {

QuillmateApplication::QuillmateApplication(int& argc, char** argv)
    : QApplication(argc, argv), display_([](const QString& message) {
          QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Quillmate"), message);
      }) {}

bool QuillmateApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(QString::fromLocal8Bit(currentExceptionMessage().c_str()));
    }
    // Reached only after an exception; the event is reported as not handled.
    return false;
}

}  // namespace quillmate::app
