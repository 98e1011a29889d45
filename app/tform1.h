#pragma once
// The main window: port selector, Start, the log and the progress bar. Start runs one
// re-programming session on the window's thread; the session's waits keep the window live.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "link/session_context.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quillmate::app {

// What the window talks to the receiver with. The default is the real serial port; tests
// hand in the simulated receiver.
struct Platform {
    SerialPort& port;
    Clock& clock;
    SerialDeviceMap& deviceMap;
    // Why the port could not be opened, in a person's words; empty when it is not known.
    std::function<std::string()> openProblem = {};
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const Platform* platform = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* Label1;
    QComboBox* ComboBox1;
    QPushButton* Button1;
    QPlainTextEdit* Memo1;
    QProgressBar* ProgressBar1;

    bool sessionRunning() const;

public slots:
    void Button1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Seams;
    std::unique_ptr<Seams> seams_;
    bool closeWhenSessionEnds_ = false;
};

// The log's notice line at start: which images the build carries, where the COM numbers
// of this platform are explained.
QString noticeLine();

}  // namespace quillmate::app
