/*
 * Lays out the window and runs a session in place when Button1 is clicked: runSession works on the
 * GUI thread, and WindowPump delivers Qt's events in the meantime. The session reaches the widgets
 * through the adapters gathered in Seams, next to a port, clock and device map that come from the
 * caller or are made here. A close during a session only sets closeWhenSessionEnds_, which the
 * pump returns to its caller; once runSession is back, Button1Click adds the closing lines to the
 * log and closes the window.
 */
#include "app/tform1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "images/image_set.h"
#include "link/com_port_table.h"
#include "link/posix_serial_port.h"
#include "session/session.h"

namespace quillmate::app {
namespace {

const QColor kConfirmedGreen(0, 192, 0);

class MemoLog final : public SessionLog {
public:
    explicit MemoLog(QPlainTextEdit& memo) : memo_(memo) {}
    void append(std::string_view line) override {
        memo_.appendPlainText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    }
    void clear() override { memo_.clear(); }
    void setColour(LogColour colour) override {
        QPalette palette = memo_.palette();
        // Any colour but green restores the application's own background, whatever the theme.
        palette.setColor(QPalette::Base, colour == LogColour::green ? kConfirmedGreen
                                                                    : QApplication::palette().color(QPalette::Base));
        memo_.setPalette(palette);
    }

private:
    QPlainTextEdit& memo_;
};

class BarProgress final : public ProgressBar {
public:
    explicit BarProgress(QProgressBar& bar) : bar_(bar) {}
    void setPosition(int percent) override { bar_.setValue(percent); }

private:
    QProgressBar& bar_;
};

class ComboSelector final : public PortSelector {
public:
    explicit ComboSelector(QComboBox& combo) : combo_(combo) {}
    // What the box shows decides: a picked item as it stands, or typed text that names a
    // port ("COM5", "5", a device path); text that names none selects no port.
    int selectedIndex() const override {
        const QString text = combo_.currentText();
        const int picked = combo_.currentIndex();
        // Typing does not move currentIndex, so the index alone proves nothing: with "COM3:"
        // picked and "7" typed over it, picked is still 3, but the texts differ and the typed text
        // is looked at instead.
        if (picked >= 0 && text == combo_.itemText(picked)) return picked;
        // Item 0 is "Auto", so "auto" or " AUTO " typed by hand selects it as well.
        if (text.trimmed().compare(combo_.itemText(0), Qt::CaseInsensitive) == 0) return 0;
        // A COM number can be returned as an index because the two are equal in this list: "COM1:"
        // is item 1 and "COM255:" is item 255. -1 stands for no port.
        return comNumberNamedBy(text.toStdString()).value_or(-1);
    }

private:
    QComboBox& combo_;
};

// Holds a reference to the window's flag and not a copy, so a close handled by processEvents shows
// in the value returned right after it.
class WindowPump final : public EventPump {
public:
    explicit WindowPump(const bool& closeRequested) : closeRequested_(closeRequested) {}
    bool pumpEvents() override {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return closeRequested_;
    }

private:
    const bool& closeRequested_;
};

void place(QWidget* widget, int left, int top, int width, int height) { widget->setGeometry(left, top, width, height); }

}  // namespace

QString noticeLine() {
    const QString images = imagesAreStandIns()
                               ? QStringLiteral("This build carries stand-in firmware images and writes only to a "
                                                "simulated receiver: a port played by quillmate-sim, or one named "
                                                "in QUILLMATE_SIMULATED_PORTS.")
                               : QStringLiteral("This build carries the real firmware images.");
    return images + QStringLiteral(" COM numbers on Linux: hover over the port selector, or see the README.");
}

// What a session needs, kept for the window's lifetime. The adapters and the pump refer to the
// form's widgets and flag, so this must not outlive the form.
struct TForm1::Seams {
    Seams(TForm1& form, const Platform* platform)
        : log(*form.Memo1), progress(*form.ProgressBar1), selector(*form.ComboBox1), pump(form.closeWhenSessionEnds_) {
        // Without a platform the window makes its own port and device map. They must be filled
        // before context is built, which dereferences them.
        if (!platform) {
            ownPort.emplace();
            ownMap.emplace();
        }
        context.emplace(SessionServices{platform ? platform->port : *ownPort, platform ? platform->clock : ownClock, pump,
                                        log, progress, selector, platform ? platform->deviceMap : *ownMap});
        if (platform) {
            openProblem = platform->openProblem;
        } else {
            // The lambda captures this, so a Seams must stay at one address; the window holds it
            // by unique_ptr and never moves it.
            openProblem = [this] { return ownPort->openProblem(); };
        }
    }
    std::optional<PosixSerialPort> ownPort;
    SteadyClock ownClock;
    std::optional<LinuxSerialDeviceMap> ownMap;
    MemoLog log;
    BarProgress progress;
    ComboSelector selector;
    WindowPump pump;
    // Optional because it can be built only in the constructor's body, once it is settled whose
    // port and map to use.
    std::optional<SessionContext> context;
    std::function<std::string()> openProblem;
};

TForm1::TForm1(const Platform* platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      Label1(new QLabel(QStringLiteral("Comport:"), this)),
      ComboBox1(new QComboBox(this)),
      Button1(new QPushButton(QStringLiteral("Start"), this)),
      Memo1(new QPlainTextEdit(this)),
      ProgressBar1(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Quillmate, Version 0.2"));
    // The closest 8-point sans serif this platform has to the designed "MS Sans Serif".
    QFont font;
    // Tried in this order; the first family that is installed is used.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setStretch(QFont::SemiCondensed);  // the designed font is narrower than most sans serifs
    setFont(font);
    move(213, 126);
    // The layout below leaves 8 pixels free at the right and the bottom: the log ends at 8 + 409 =
    // 417 of 425, the progress bar at 224 + 17 = 241 of 249.
    setFixedSize(425, 249);

    // Wider fonts than the designed one need a few more pixels, never past the selector.
    place(Label1, 8, 13, std::clamp(Label1->sizeHint().width(), 42, 48), 13);
    place(ComboBox1, 56, 10, 81, 21);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);  // typed text picks a port, it adds none
    ComboBox1->addItem(QStringLiteral("Auto"));
    // "Auto" already holds index 0, so each port lands on the index equal to its number;
    // selectedIndex() relies on that.
    for (int com = 1; com <= 255; ++com) ComboBox1->addItem(QStringLiteral("COM%1:").arg(com));
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setToolTip(QString::fromLatin1(comPortTableText().data(), static_cast<qsizetype>(comPortTableText().size())));
    place(Button1, 144, 8, 273, 25);
    place(Memo1, 8, 40, 409, 177);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(noticeLine());
    place(ProgressBar1, 8, 224, 409, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    setTabOrder(ComboBox1, Button1);
    setTabOrder(Button1, Memo1);
    setTabOrder(Memo1, ProgressBar1);

    // Needs the widgets in place, since the adapters bind to them, and comes before the connection
    // that lets a click use seams_.
    seams_ = std::make_unique<Seams>(*this, platform);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

TForm1::~TForm1() = default;

bool TForm1::sessionRunning() const { return seams_->context->sessionRunning; }

void TForm1::Button1Click() {
    if (sessionRunning()) return;  // Start is disabled while a session runs; this guards the rest
    // Start and the selector come back whatever way the session ends.
    struct DisabledWhileRunning {
        TForm1& form;
        explicit DisabledWhileRunning(TForm1& f) : form(f) { enable(false); }
        // Runs on an exception from runSession too, so the controls do not stay disabled.
        ~DisabledWhileRunning() { enable(true); }
        void enable(bool on) {
            form.Button1->setEnabled(on);
            form.ComboBox1->setEnabled(on);
        }
    };
    {
        // The inner block ends the guard before the closing lines are written and before close()
        // is called.
        const DisabledWhileRunning guard(*this);
        runSession(*seams_->context);
    }
    // After the session's own lines: why the port could not be opened, and what happened in
    // one plain sentence with the next step.
    const SessionContext::Record& record = seams_->context->record;
    // An empty std::function throws when called, hence the check before asking it for the reason.
    if (record.ending == SessionContext::Ending::portNotOpened && seams_->openProblem)
        if (const std::string problem = seams_->openProblem(); !problem.empty())
            Memo1->appendPlainText(QString::fromLocal8Bit(problem.c_str()));
    // An empty sentence is skipped, as appending it would leave a blank line in the log.
    if (const std::string_view sentence = endingSentence(record); !sentence.empty())
        Memo1->appendPlainText(QString::fromLatin1(sentence.data(), static_cast<qsizetype>(sentence.size())));
    // The close put off by closeEvent. It goes through only because the session is no longer
    // marked as running; otherwise closeEvent would put it off again.
    if (closeWhenSessionEnds_) close();
}

// Can run nested inside Button1Click, through the pump's processEvents, while the session is still
// using the port and the widgets.
void TForm1::closeEvent(QCloseEvent* event) {
    if (sessionRunning()) {
        // The session ends through its failure paths (port released) and then the window closes.
        closeWhenSessionEnds_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace quillmate::app
