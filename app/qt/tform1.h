#pragma once
// The main window in Qt: port selector, Start, the log and the progress bar, drawn as
// designed. What Start and a close do is the shared WindowSession's.
#include <QWidget>
#include <memory>

#include "app/window_session.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quillmate::app {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const ReceiverAccess& receiver, QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* Label1;
    QComboBox* ComboBox1;
    QPushButton* Button1;
    QPlainTextEdit* Memo1;
    QProgressBar* ProgressBar1;

    bool sessionRunning() const;
    // The last session's closing sentence, empty before the first.
    std::string closingSentence() const;
    // A quit from outside the window (a signal): as a close, but with mayForce false it never
    // asks to cut the firmware's write short.
    void requestQuit(bool mayForce);
    void answerForcedStop(bool stopNow);

public slots:
    void Button1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Seams;
    std::unique_ptr<Seams> seams_;
};

// The log's notice line at start.
QString noticeLine();

}  // namespace quillmate::app
