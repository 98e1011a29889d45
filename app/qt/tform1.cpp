#include "app/qt/tform1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "app/window_design.h"
#include "link/discovery/com_port_table.h"

namespace quillmate::app {
namespace {

QColor confirmedGreen() { return QColor(kConfirmedGreen[0], kConfirmedGreen[1], kConfirmedGreen[2]); }
// The size goes along because a string_view need not end in a null character.
QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

class MemoLog final : public SessionLog {
public:
    explicit MemoLog(QPlainTextEdit& memo) : memo_(memo) {}
    void append(std::string_view line) override { memo_.appendPlainText(latin1(line)); }
    void clear() override { memo_.clear(); }
    void setColour(LogColour colour) override {
        QPalette palette = memo_.palette();
        // Base is the background behind the text. A colour other than green takes the
        // application's own Base, so the log returns to the user's theme and not to a fixed white.
        palette.setColor(QPalette::Base, colour == LogColour::green ? confirmedGreen()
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

// Passes on both the index and the text. The box is editable, so the two can disagree: text typed
// over a picked item leaves the index where it was.
class ComboSelector final : public SelectorControl {
public:
    explicit ComboSelector(QComboBox& combo) : combo_(combo) {}
    int pickedIndex() const override { return combo_.currentIndex(); }
    std::string shownText() const override { return combo_.currentText().toStdString(); }

private:
    QComboBox& combo_;
};

class QtPump final : public EventPump {
public:
    // Delivers what is pending and returns without waiting for more. Quit requests go to the
    // session through requestClose, so the pump has no level of its own to report.
    QuitLevel pumpEvents() override {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return QuitLevel::none;
    }
};

class FormControls final : public WindowControls {
public:
    explicit FormControls(TForm1& form) : form_(form) {}
    void enableStart(bool enabled) override {
        form_.Button1->setEnabled(enabled);
        form_.ComboBox1->setEnabled(enabled);
    }
    void closeWindow() override { form_.close(); }
    // A window-modal box: the session's waits keep handling events, so the write goes on
    // while the question is open.
    void askToForceStop(std::string_view question) override {
        // On the heap because open() returns at once and the box outlives this call;
        // WA_DeleteOnClose frees it after the answer.
        auto* box = new QMessageBox(QMessageBox::Warning, form_.windowTitle(), latin1(question),
                                    QMessageBox::Yes | QMessageBox::No, &form_);
        // A stray Enter answers No and lets the write go on.
        box->setDefaultButton(QMessageBox::No);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // Only a click on Yes stops the write; dismissing the box counts as No. With form_ as the
        // context object, the connection ends if the window goes first.
        QObject::connect(box, &QMessageBox::finished, &form_,
                         [this, box](int) { form_.answerForcedStop(box->clickedButton() == box->button(QMessageBox::Yes)); });
        box->open();
    }

private:
    TForm1& form_;
};

void place(QWidget* widget, const Place& at) { widget->setGeometry(at.left, at.top, at.width, at.height); }

}  // namespace

QString noticeLine() {
    return QString::fromStdString(
        app::noticeLine("a port played by quillmate-sim, or one named in QUILLMATE_SIMULATED_PORTS",
                        "To try the window without a receiver, run quillmate-sim and pick the COM port it prints.",
                        "COM numbers on Linux: hover over the port selector, or see the README."));
}

// The order of the members matters: session is declared last, so it is built after the adapters it
// is given and destroyed before them.
struct TForm1::Seams {
    Seams(TForm1& form, const ReceiverAccess& receiver)
        : log(*form.Memo1),
          progress(*form.ProgressBar1),
          selector(*form.ComboBox1),
          controls(form),
          session(receiver, log, progress, selector, pump, controls) {}
    MemoLog log;
    BarProgress progress;
    ComboSelector selector;
    QtPump pump;
    FormControls controls;
    WindowSession session;
};

TForm1::TForm1(const ReceiverAccess& receiver, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      Label1(new QLabel(latin1(kLabelCaption), this)),
      ComboBox1(new QComboBox(this)),
      Button1(new QPushButton(latin1(kStartCaption), this)),
      Memo1(new QPlainTextEdit(this)),
      ProgressBar1(new QProgressBar(this)) {
    setWindowTitle(latin1(kWindowCaption));
    // The closest 8-point sans serif this platform has to the designed "MS Sans Serif".
    QFont font;
    font.setFamilies({latin1(kFontFace), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(kFontPoints);
    font.setStretch(QFont::SemiCondensed);  // the designed font is narrower than most sans serifs
    setFont(font);
    move(kWindowLeft, kWindowTop);
    setFixedSize(kClientWidth, kClientHeight);

    // Wider fonts than the designed one need a few more pixels, never past the selector.
    Place label = kLabelPlace;
    label.width = std::clamp(Label1->sizeHint().width(), kLabelPlace.width, kSelectorPlace.left - kLabelPlace.left);
    place(Label1, label);
    place(ComboBox1, kSelectorPlace);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);  // typed text picks a port, it adds none
    for (int index = 0; index < kSelectorItems; ++index) ComboBox1->addItem(QString::fromStdString(selectorItem(index)));
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setToolTip(latin1(comPortTableText()));
    // Typed text can be wider than the field (an rfc2217:// address is): the tooltip shows it
    // whole, above the COM table, so the designed field keeps its size.
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
        const bool typed = !text.isEmpty() && ComboBox1->findText(text, Qt::MatchExactly) < 0;
        ComboBox1->setToolTip(typed ? text + QStringLiteral("\n\n") + latin1(comPortTableText()) : latin1(comPortTableText()));
    });
    place(Button1, kStartPlace);
    place(Memo1, kLogPlace);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(noticeLine());
    place(ProgressBar1, kProgressPlace);
    ProgressBar1->setRange(0, kProgressMax);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    setTabOrder(ComboBox1, Button1);
    setTabOrder(Button1, Memo1);
    setTabOrder(Memo1, ProgressBar1);

    seams_ = std::make_unique<Seams>(*this, receiver);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

TForm1::~TForm1() = default;

bool TForm1::sessionRunning() const { return seams_->session.running(); }

std::string TForm1::closingSentence() const { return seams_->session.closingSentence(); }

// Runs the session within the click, so the handler returns only when start() does.
void TForm1::Button1Click() { seams_->session.start(); }

void TForm1::answerForcedStop(bool stopNow) { seams_->session.answerForcedStop(stopNow); }

void TForm1::requestQuit(bool mayForce) {
    // A yes leads to closeEvent, which asks requestClose once more, that time without mayForce.
    if (seams_->session.requestClose(mayForce)) close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (seams_->session.requestClose()) {
        event->accept();
    } else {
        event->ignore();  // stays until the session has unwound, then closes
    }
}

}  // namespace quillmate::app
