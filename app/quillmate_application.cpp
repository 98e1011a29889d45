/*
 * Delivers events inside a try block, so a throwing handler costs only its own event and the loop
 * goes on, with the error's text passed to a replaceable display.
 */
#include "app/quillmate_application.h"

#include <QMessageBox>
#include <exception>

namespace quillmate::app {

QuillmateApplication::QuillmateApplication(int& argc, char** argv)
    : QApplication(argc, argv), display_([](const QString& message) {
          QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Quillmate"), message);
      }) {}

bool QuillmateApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // Not a std::exception, so there is no text to take.
        showException(QString());
    }
    return false;
}

}  // namespace quillmate::app
