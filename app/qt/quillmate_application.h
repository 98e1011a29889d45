#pragma once
// The application object: an exception that escapes an event handler is shown by the
// application's error display, and the window stays usable.
#include <QApplication>
#include <functional>

namespace quillmate::app {

class QuillmateApplication final : public QApplication {
public:
    QuillmateApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error message; the default is a message box. An exception of an unknown kind
    // is shown with an empty message.
    void setExceptionDisplay(std::function<void(const QString&)> display) { display_ = std::move(display); }
    void showException(const QString& message) { display_(message); }

private:
    std::function<void(const QString&)> display_;
};

}  // namespace quillmate::app
