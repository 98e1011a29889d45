// The real window on an X display at the scale factor QT_SCALE_FACTOR sets, against the
// in-process simulated receiver: at start, mid-transfer and after a session, every control
// lies inside the client area, none overlaps another, and every caption fits its control.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <vector>

#include "app/qt/quillmate_application.h"
#include "app/qt/tform1.h"
#include "app/tools/simulated_receiver_access.h"
#include "app/window_design.h"

using namespace quillmate;

namespace {

// Points into the form without owning anything, so a list of these must not outlive the form.
struct Control {
    QString name;
    const QWidget* widget;
};

std::vector<Control> controlsOf(const app::TForm1& form) {
    return {{QStringLiteral("Label1"), form.Label1},
            {QStringLiteral("ComboBox1"), form.ComboBox1},
            {QStringLiteral("Button1"), form.Button1},
            {QStringLiteral("Memo1"), form.Memo1},
            {QStringLiteral("ProgressBar1"), form.ProgressBar1}};
}

// A text as a control shows it, and the room the control's style gives it.
struct Caption {
    QString name;
    QString text;
    QRect room;
    QFontMetrics metrics;
};

// Asks the style where a push button's contents go, inside its frame and margins, since the
// widget's own rectangle would count the border as room for text.
QRect buttonTextRoom(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
}

QRect selectorTextRoom(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    // initFrom fills in only what every widget has. Whether the combo box is editable has to be
    // added, as a style may place the field differently for each kind.
    option.editable = combo.isEditable();
    return combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
}

// Measures in pixels with the combo box's own font, because the longest text need not be the
// widest. The first of equally wide items is kept, and an empty list gives an empty string.
QString widestItem(const QComboBox& combo) {
    QString widest;
    for (int i = 0; i < combo.count(); ++i)
        if (combo.fontMetrics().horizontalAdvance(combo.itemText(i)) > combo.fontMetrics().horizontalAdvance(widest))
            widest = combo.itemText(i);
    return widest;
}

std::vector<Caption> captionsOf(const app::TForm1& form) {
    return {{QStringLiteral("Label1"), form.Label1->text(), form.Label1->contentsRect(), form.Label1->fontMetrics()},
            {QStringLiteral("Button1"), form.Button1->text(), buttonTextRoom(*form.Button1), form.Button1->fontMetrics()},
            {QStringLiteral("ComboBox1"), widestItem(*form.ComboBox1), selectorTextRoom(*form.ComboBox1),
             form.ComboBox1->fontMetrics()}};
}

QString text(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// Every way the window's layout is broken at this moment, one line each.
QStringList layoutProblems(const app::TForm1& form, const QString& moment) {
    // Problems are gathered, not asserted one by one, so a single run reports everything that is
    // wrong at this moment. An empty list means the layout holds.
    QStringList problems;
    const auto problem = [&](const QString& what) { problems << moment + QStringLiteral(": ") + what; };
    const std::vector<Control> controls = controlsOf(form);
    for (const Control& control : controls) {
        if (!control.widget->isVisible()) problem(control.name + QStringLiteral(" is not shown"));
        // geometry() is in the coordinates of the parent, so it can be compared with form.rect()
        // as long as the controls are direct children of the form.
        if (!form.rect().contains(control.widget->geometry()))
            problem(control.name + QStringLiteral(" at ") + text(control.widget->geometry()) +
                    QStringLiteral(" leaves the client area ") + text(form.rect()));
    }
    for (std::size_t a = 0; a < controls.size(); ++a)
        for (std::size_t b = a + 1; b < controls.size(); ++b)
            if (controls[a].widget->geometry().intersects(controls[b].widget->geometry()))
                problem(controls[a].name + QStringLiteral(" overlaps ") + controls[b].name);
    for (const Caption& caption : captionsOf(form)) {
        const int width = caption.metrics.horizontalAdvance(caption.text);
        if (width > caption.room.width() || caption.metrics.height() > caption.room.height())
            problem(QStringLiteral("%1's \"%2\" needs %3x%4, has %5")
                        .arg(caption.name, caption.text)
                        .arg(width)
                        .arg(caption.metrics.height())
                        .arg(text(caption.room)));
    }
    return problems;
}

// A variable that is unset or not a number gives 0, which initTestCase turns into a failure.
double scaleFactor() { return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("0")).toDouble(); }

}  // namespace

class WindowScaleTest : public QObject {
    Q_OBJECT
private slots:
    // When this fails, Qt Test runs none of the tests below, so none can pass at a scale that was
    // not set.
    void initTestCase() { QVERIFY2(scaleFactor() > 0, "QT_SCALE_FACTOR names the scale to check"); }

    // The window grows whole: its client area in the screen's pixels is the design's times
    // the scale factor.
    void theWindowScalesWhole() {
        app::SimulatedReceiverAccess simulated;
        app::TForm1 form(simulated.access);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.devicePixelRatio(), scaleFactor());
        // Taken from the screen, so the pixmap's size is in real pixels, whereas the widget's own
        // size is in units before scaling.
        const QPixmap shown = form.screen()->grabWindow(form.winId());
        // A scaled length need not be whole: 101 units at 1.5 make 151.5 and are rounded to 152.
        // The comparison below allows a pixel either way, for a window rounded differently.
        const QSize expected(static_cast<int>(std::lround(app::kClientWidth * scaleFactor())),
                             static_cast<int>(std::lround(app::kClientHeight * scaleFactor())));
        QVERIFY2(std::abs(shown.width() - expected.width()) <= 1 && std::abs(shown.height() - expected.height()) <= 1,
                 qPrintable(QStringLiteral("the window shows %1x%2 pixels")
                                .arg(shown.width())
                                .arg(shown.height())));
    }

    void everyControlFitsAtStartMidTransferAndAfter() {
        app::SimulatedReceiverAccess simulated;
        app::TForm1 form(simulated.access);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The list is shared by all three moments and checked only at the end, each entry carrying
        // the name of its moment.
        QStringList problems = layoutProblems(form, QStringLiteral("at start"));
        bool checkedMidTransfer = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // Waits for both signs, since the bar alone does not tell which step the session is
            // in.
            if (checkedMidTransfer || form.ProgressBar1->value() < 45 ||
                !form.Memo1->toPlainText().contains(QStringLiteral("Programming Application...")))
                return;
            // Set at once, so the layout is checked a single time and its problems are not
            // repeated at every later timeout.
            checkedMidTransfer = true;
            problems << layoutProblems(form, QStringLiteral("mid-transfer"));
        });
        // An interval of 0 fires whenever the event loop runs. The session runs inside the click
        // below, so this timer is how the test gets to look at the window in the middle of it.
        watch.start(0);
        QTest::mouseClick(form.Button1, Qt::LeftButton);  // returns when the session has ended
        watch.stop();
        // Without this, a session that never reached the wanted point would pass with its middle
        // unchecked.
        QVERIFY(checkedMidTransfer);
        QCOMPARE(form.Memo1->palette().color(QPalette::Base), QColor(0, 192, 0));
        problems << layoutProblems(form, QStringLiteral("after the session"));
        QVERIFY2(problems.isEmpty(), qPrintable(QLatin1Char('\n') + problems.join(QLatin1Char('\n'))));
    }
};

// Widgets need an application object, so it is created before the test. The result of qExec is the
// exit code, which is not zero when a test fails.
int main(int argc, char** argv) {
    app::QuillmateApplication application(argc, argv);
    WindowScaleTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "window_scale_test.moc"
