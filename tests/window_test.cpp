// The window, offscreen, against the in-process simulated receiver in virtual time.
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <csignal>

#include "app/qt/quillmate_application.h"
#include "app/qt/quit_signals.h"
#include "app/qt/tform1.h"
#include "app/tools/simulated_receiver_access.h"
#include "frontend/unsafe_notices.h"
#include "session/session.h"
#include "support/fake_neighbour_tree.h"

using namespace quillmate;

namespace {

using SimulatedPlatform = app::SimulatedReceiverAccess;

// An empty memo still gives one (empty) line, so first() and last() are valid on the result. Tests
// that read at(size() - 2) need at least two lines: they expect a finished session, whose last
// line is the closing sentence and the one before it "Done.".
QStringList memoLines(const app::TForm1& form) { return form.Memo1->toPlainText().split('\n'); }

// Runs check on every pass of the event loop while a session runs.
class DuringSession {
public:
    // The check runs on the window's own thread, whenever the session lets Qt process events, so
    // it may read and click controls directly. The tests declare their watch after the variables
    // its lambda captures, so the timer is gone before they are.
    explicit DuringSession(std::function<void()> check) {
        QObject::connect(&timer_, &QTimer::timeout, std::move(check));
        // An interval of 0 makes the timer fire each time the event loop has handled what was
        // waiting, without adding real delay to a session that runs in virtual time.
        timer_.start(0);
    }

private:
    QTimer timer_;
};

}  // namespace

// A control whose click handler fails, as a library call inside a handler might.
class FailingButton final : public QPushButton {
public:
    using QPushButton::QPushButton;
    // False throws a std::runtime_error, which has a text to show; true throws an int, which has
    // none, so a handler for std::exception alone would miss it.
    bool throwAnything = false;

protected:
    // The throw comes on the press, before QPushButton sees it, and travels up through Qt's event
    // delivery. The test expects it at the display that main() installs.
    void mousePressEvent(QMouseEvent*) override {
        if (throwAnything) throw 42;
        throw std::runtime_error("the handler failed");
    }
};

// QTest runs the private slots as tests, in the order declared. Each builds its own simulator
// before its form, so the form is destroyed first. Q_OBJECT in a .cpp file is why the generated
// window_test.moc is included at the end.
class WindowTest : public QObject {
    Q_OBJECT
public:
    // Points at the list in main(), which must be set before qExec. The list is never emptied
    // between tests, so an exception shown by a test placed ahead of the first one would break its
    // exact comparison.
    QStringList* exceptionsShown = nullptr;

private slots:
    void anEscapingExceptionIsShownAndTheWindowStaysUsable() {
        SimulatedPlatform sim;
        app::TForm1 form(sim.access);
        FailingButton failing(QStringLiteral("fail"), &form);
        form.show();
        QTest::mouseClick(&failing, Qt::LeftButton);
        failing.throwAnything = true;
        QTest::mouseClick(&failing, Qt::LeftButton);
        // One entry for each failure, in order: the runtime_error brings its text, the thrown int
        // an empty string.
        QCOMPARE(*exceptionsShown, (QStringList{QStringLiteral("the handler failed"), QString()}));
        // A whole session after both failures shows that neither left the window unable to work.
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(memoLines(form).at(memoLines(form).size() - 2), QStringLiteral("Done."));
    }

    void startsWithTheDesignedControls() {
        SimulatedPlatform sim;
        app::TForm1 form(sim.access);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quillmate, Version 0.2"));
        QCOMPARE(form.Label1->text(), QStringLiteral("Comport:"));
        // Auto at index 0 plus COM1 to COM255, so an item's index is its COM number: item 97 is
        // COM97. The selector test relies on this when it picks by index.
        QCOMPARE(form.ComboBox1->count(), 256);
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Auto"));
        QCOMPARE(form.ComboBox1->itemText(255), QStringLiteral("COM255:"));
        QCOMPARE(form.ComboBox1->itemText(1), QStringLiteral("COM1:"));
        QVERIFY(form.ComboBox1->toolTip().contains(QStringLiteral("/dev/ttyUSB0")));
        QCOMPARE(form.Button1->text(), QStringLiteral("Start"));
        QCOMPARE(form.Memo1->document()->blockCount(), 1);
        QCOMPARE(form.Memo1->toPlainText(), app::noticeLine());
        QCOMPARE(form.ProgressBar1->value(), 0);
        QCOMPARE(form.ProgressBar1->maximum(), 100);
        QCOMPARE(form.size(), QSize(425, 249));
        // Equal minimum and maximum sizes mean that the user cannot resize the window, which is
        // what lets the fixed rectangles below hold.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        // The memo spans x 8 to 417 of 425, leaving 8 pixels on both sides. It ends at y 217, 7
        // above the bar, and the bar ends at 241, 8 above the bottom edge of 249.
        QCOMPARE(form.Memo1->geometry(), QRect(8, 40, 409, 177));
        QCOMPARE(form.ProgressBar1->geometry(), QRect(8, 224, 409, 17));
    }

    void startRunsAWholeSessionAndTurnsTheLogGreen() {
        SimulatedPlatform sim;
        app::TForm1 form(sim.access);
        form.show();
        QList<int> barValues;
        connect(form.ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) { barValues << v; });
        // Starts true and is only ever ANDed, so a single pass with Start or the selector enabled
        // makes it false for good. It would also stay true if the watch never ran, which the count
        // of passes below rules out.
        bool startWasDisabled = true;
        int secondClicks = 0;
        DuringSession watch([&] {
            // Outside a session the controls are rightly enabled, so such passes must not count.
            if (!form.sessionRunning()) return;
            startWasDisabled = startWasDisabled && !form.Button1->isEnabled() && !form.ComboBox1->isEnabled();
            // The counter rises on each pass but only the first three passes click; a final value
            // above 3 therefore proves at least four passes during the session.
            if (secondClicks++ < 3) {
                form.Button1->click();  // disabled: nothing happens
                // Calling the handler directly gets past the disabled button, so this tries the
                // session's own refusal. The single open of the port checked below shows that no
                // second session began.
                form.Button1Click();    // and the session refuses to start twice
            }
        });
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(startWasDisabled);
        QVERIFY(secondClicks > 3);
        QVERIFY(form.Button1->isEnabled());
        QCOMPARE(sim.port.opens(), 1);
        const QStringList lines = memoLines(form);
        // The lines run from index 0 to 19: the port found comes first, the firmware version is
        // 17, "Done." 18 and the closing sentence 19. The notice shown at start-up is no longer
        // there.
        QCOMPARE(lines.size(), 20);
        QCOMPARE(lines.first(), QStringLiteral("VCP found on COM65: [USBSER000]"));
        QCOMPARE(lines.at(17), QStringLiteral("NemeriX NS1030A, SW Release Version 4.0.13_PROD"));
        QCOMPARE(lines.at(18), QStringLiteral("Done."));
        QVERIFY(lines.last().startsWith(QStringLiteral("Re-flash confirmed: ")));  // the closing sentence
        QCOMPARE(form.Memo1->palette().color(QPalette::Base), QColor(0, 192, 0));
        QVERIFY(barValues.size() > 10);
        QCOMPARE(form.ProgressBar1->value(), 99);  // the value set before the last request
        QVERIFY(!sim.port.isOpen());
    }

    // What would disturb a re-flash on the receiver Auto finds (COM65, /dev/ttyACM0 in the fake
    // tree, whose model a brltty rule claims) leads the log, once; the session goes on.
    void saysWhatWouldDisturbAReflashAtTheHeadOfTheLogAndGoesOn() {
        testing::FakeTree tree;
        // udev's PRODUCT value writes its hex numbers without leading zeros, so the rule's
        // 1d6b/104 is the device that the notice calls 1d6b:0104.
        testing::FakeTree::write(tree.roots.rulesFolders[1] / "85-brltty.rules",
                                 "ENV{PRODUCT}==\"1d6b/104/*\", GOTO=\"brltty_usb_run\"");
        SimulatedPlatform sim;
        // The look at the neighbours is pointed at the fake tree's folders, so the result does not
        // depend on the rules installed on the machine that runs the test. The lambda holds the
        // tree by reference; the tree is declared before the simulator and outlives it.
        sim.access.unsafeNotices = [&tree](const PortTarget& target, SerialDeviceMap& map) {
            return unsafeNotices(target, map, {}, [&tree](const std::string& path) { return receiverFindings(path, tree.roots); });
        };
        app::TForm1 form(sim.access);
        form.show();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        const QStringList lines = memoLines(form);
        const QString notice = QStringLiteral("COM65 (/dev/ttyACM0): before the re-flash: brltty's rule ") +
                               QString::fromStdString((tree.roots.rulesFolders[1] / "85-brltty.rules").string()) +
                               QStringLiteral(" claims 1d6b:0104: brltty takes the interface away within seconds of a plug-in");
        QVERIFY2(lines.at(0).startsWith(notice), qPrintable(lines.at(0)));
        QCOMPARE(lines.filter(QStringLiteral("before the re-flash")).size(), 1);
        QCOMPARE(lines.at(1), QStringLiteral("VCP found on COM65: [USBSER000]"));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("Done."));
    }

    void aCloseDuringTheWriteWaitsForItsEndThenClosesTheWindow() {
        SimulatedPlatform sim;
        app::TForm1 form(sim.access);
        form.show();
        bool closedMidTransfer = false;
        // Another flag that can only fall: one pass with the window hidden between the close and
        // the module's ok is enough to fail the test.
        bool visibleUntilOk = true;
        DuringSession watch([&] {
            const QString text = form.Memo1->toPlainText();
            // The bar at 20 or more with the application's line in the log places the close inside
            // the firmware write, not at its edge. The flag is set before close() so that this
            // happens once: a second close would raise the question about stopping, which nothing
            // here answers.
            if (!closedMidTransfer && form.ProgressBar1->value() >= 20 && text.contains(QStringLiteral("Programming Application..."))) {
                closedMidTransfer = true;
                form.close();
            }
            // The text was read before the close, so this pass already checks that the window
            // stayed. Once the ok line is there the window may go at any moment, and visibility is
            // no longer checked.
            if (closedMidTransfer && !text.contains(QStringLiteral("GPS module reported programming ok")))
                visibleUntilOk = visibleUntilOk && form.isVisible();
        });
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(closedMidTransfer);
        QVERIFY(visibleUntilOk);
        // The click returns only when the session has ended, and by then the close asked for
        // earlier must have taken effect.
        QVERIFY(!form.isVisible());
        QVERIFY(!sim.port.isOpen());
        const QStringList lines = memoLines(form);
        // Only the start of the line is compared, because the time that follows is an estimate.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Stopping once the new firmware is written (about ")); }));
        QVERIFY(lines.contains(QStringLiteral("GPS module reported programming ok")));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("Done."));
        QVERIFY(lines.last().startsWith(QStringLiteral("Stopped by the user once the new firmware was written")));
        QVERIFY(sim.receiver.seen().saw("released"));
        QVERIFY(!sim.receiver.passingThrough());
    }

    // The closes come right after a batch of frames twice what the device holds was queued:
    // what is still queued must be discarded, or it reaches the bridge after its release.
    void aSecondCloseDuringTheWriteAsksAndYesStopsAtOnce() {
        // The same two closes are answered first with No, then with Yes. Both must end with the
        // window closed and the bridge released; they differ in whether the firmware is whole.
        for (const bool stopNow : {false, true}) {
            sim::ReceiverConfig config;
            config.requestSizes = {7936};  // 31 frames of 256 bytes to a batch
            SimulatedPlatform sim(config);
            app::TForm1 form(sim.access);
            form.show();
            int closes = 0;
            QString question;
            bool defaultIsNo = false;
            // True when the latest write was a full batch and went out less than 50 ms ago in
            // virtual time, so much of it is still queued. The empty check must come first, since
            // back() needs an element.
            const auto batchJustQueued = [&] {
                const auto& writes = sim.receiver.seen().writes;
                return !writes.empty() && writes.back().bytes.size() >= 7936 && sim.clock.now() - writes.back().at < sim::ms(50);
            };
            DuringSession watch([&] {
                if (closes < 2 && form.ProgressBar1->value() >= 20 && batchJustQueued() &&
                    form.Memo1->toPlainText().contains(QStringLiteral("Programming Application..."))) {
                    ++closes;
                    form.close();
                }
                // The timer goes on firing while the question is up, so the watch itself can
                // answer it. The visibility check skips a box that is a child of the form but not
                // on screen. The text and default button are read before the click, which may be
                // the end of the box.
                if (auto* box = form.findChild<QMessageBox*>(); box && box->isVisible()) {
                    question = box->text();
                    defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
                    box->button(stopNow ? QMessageBox::Yes : QMessageBox::No)->click();
                }
            });
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QCOMPARE(closes, 2);
            QCOMPARE(question, QStringLiteral("Stop now? The module will be left without working firmware, and this "
                                              "program cannot reach a module in that state."));
            QVERIFY(defaultIsNo);
            QVERIFY(!form.isVisible());
            QVERIFY(!sim.port.isOpen());
            const QStringList lines = memoLines(form);
            // With No the write goes on, so the ok line appears and the firmware is whole; with
            // Yes neither is true.
            QCOMPARE(lines.contains(QStringLiteral("GPS module reported programming ok")), !stopNow);
            QCOMPARE(sim.receiver.module().firmwareWhole(), !stopNow);
            // Moves the simulated receiver 10 s of virtual time ahead, with no real wait. Without
            // it, bytes still under way would not have arrived yet and the zero below would prove
            // nothing.
            sim.receiver.advanceTo(sim.clock.now() + sim::ms(10'000));  // what is still on its way arrives
            QCOMPARE(sim.receiver.seen().bytesAfterRelease, 0);
            QVERIFY(sim.receiver.seen().saw("released"));
        }
    }

    // While only the almanac is being written the question says what is known: the module may
    // still start. No lets the write go on to its end.
    void aSecondCloseDuringTheAlmanacAsksWhatIsKnown() {
        SimulatedPlatform sim;
        app::TForm1 form(sim.access);
        form.show();
        int closes = 0;
        QString question;
        DuringSession watch([&] {
            const QString memo = form.Memo1->toPlainText();
            // The almanac is written before the application, so its line without the application's
            // marks the stretch in which the module's old firmware has not yet been touched by the
            // write.
            if (closes < 2 && memo.contains(QStringLiteral("Programming Almanac...")) &&
                !memo.contains(QStringLiteral("Programming Application..."))) {
                ++closes;
                form.close();
            }
            if (auto* box = form.findChild<QMessageBox*>(); box && box->isVisible()) {
                question = box->text();
                box->button(QMessageBox::No)->click();
            }
        });
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(closes, 2);
        QCOMPARE(question, QStringLiteral("Stop now? Only the almanac is being written so far: the module may still "
                                          "start afterwards, but that is not known."));
        // After No the session does not stop at the almanac's end: it goes on through the
        // application, whose ok line and whole firmware are checked here.
        QVERIFY(memoLines(form).contains(QStringLiteral("GPS module reported programming ok")));
        QVERIFY(sim.receiver.module().firmwareWhole());
    }

    void aQuitSignalDuringASessionWindsItDownAndClosesTheWindow() {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SimulatedPlatform sim;
            app::TForm1 form(sim.access);
            // Must exist before raise() is called: the default action of each of these three
            // signals is to end the process, and the test run with it.
            app::QuitSignals quitSignals;
            connect(&quitSignals, &app::QuitSignals::quitRequested, &form,
                    [&form](int number) { form.requestQuit(number != SIGHUP); });
            form.show();
            bool signalled = false;
            DuringSession watch([&] {
                if (!signalled && form.Memo1->toPlainText().contains(QStringLiteral("Programming Almanac..."))) {
                    // Set before raise(), so that later passes, which still find the almanac's
                    // line in the memo, do not send the signal again.
                    signalled = true;
                    raise(signal);
                }
            });
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QVERIFY(signalled);
            QVERIFY(!form.isVisible());
            QVERIFY(!sim.port.isOpen());
            QCOMPARE(memoLines(form).at(memoLines(form).size() - 2), QStringLiteral("Done."));
            QVERIFY(sim.receiver.seen().saw("released"));
            QVERIFY(!sim.receiver.passingThrough());
        }
    }

    void aPortThatCannotBeOpenedSaysWhyAndWhatToDo() {
        sim::ReceiverConfig busy;
        busy.portHeldElsewhere = true;
        SimulatedPlatform sim(busy);
        // Supplies the text of the third expected line, between the general message and the
        // closing sentence.
        sim.access.openProblem = [] { return std::string("/dev/ttyACM0: busy, held by another program"); };
        app::TForm1 form(sim.access);
        form.show();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        const QStringList expected = {QStringLiteral("VCP found on COM65: [USBSER000]"),
                                      QStringLiteral("The port could not be opened"),
                                      QStringLiteral("/dev/ttyACM0: busy, held by another program"),
                                      QString::fromLatin1(endingSentence([] {
                                                              // The last line is built by the same endingSentence,
                                                              // from a record with only its ending set, so a
                                                              // change of wording there needs no change here.
                                                              SessionRecord record;
                                                              record.ending = Ending::portNotOpened;
                                                              return record;
                                                          }(), NextSteps::window("COM65"))
                                                              .data())};
        QCOMPARE(memoLines(form), expected);
        // What the program says on stderr as the window ends.
        QCOMPARE(QString::fromStdString(form.closingSentence()), expected.last());
    }

    // Typed text replaces the selector's after Ctrl+A; text that names no port is said to be
    // so (a path, what is wrong with it), and nothing is opened.
    void theSelectorRunsOnThePortItShows() {
        // How the user fills the selector, and the first line the memo must then show after Start.
        struct Row {
            std::function<void(QComboBox&)> choose;
            QString firstLine;
        };
        const auto type = [](const QString& text) {
            return [text](QComboBox& combo) {
                // Typing alone would insert here: COM5 typed into Auto at position 2 would give
                // AuCOM5to. The row passes only if Ctrl+A selects the whole text first.
                combo.lineEdit()->setCursorPosition(2);  // inside the text, as a click leaves it
                QTest::keyClick(combo.lineEdit(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(combo.lineEdit(), text);
                QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
            };
        };
        const auto noPort = [](const char* typed) {
            return QString::fromLatin1(typed) + QString::fromLatin1(app::namesNoPort().c_str());
        };
        // COM5, COM5: and 5 are three ways to write one port. COM256 is one past the last item,
        // COM255, and so names none. A path that exists but is no serial device gets its own
        // reason instead of the general sentence.
        const std::vector<Row> rows = {
            {type(QStringLiteral("COM5")), QStringLiteral("VCP found on COM5: []")},
            {type(QStringLiteral("COM5:")), QStringLiteral("VCP found on COM5: []")},
            {type(QStringLiteral("5")), QStringLiteral("VCP found on COM5: []")},
            {type(QStringLiteral("/dev/ttyUSB2")), QStringLiteral("VCP found on COM35: []")},
            {type(QStringLiteral("Auto")), QStringLiteral("VCP found on COM65: [USBSER000]")},
            {type(QStringLiteral("COM256")), noPort("COM256")},
            {type(QStringLiteral("/dev/null")), QStringLiteral("/dev/null: /dev/null is not a serial device")},
            {[&](QComboBox& combo) {
                 // Item 97 stays picked underneath, so a session that went by the selector's index
                 // instead of its text would open COM97.
                 combo.setCurrentIndex(97);  // picked, then overtyped with garbage
                 type(QStringLiteral("garbage"))(combo);
             },
             noPort("garbage")},
            {[](QComboBox& combo) { combo.setCurrentIndex(97); }, QStringLiteral("VCP found on COM97: []")},
        };
        for (const Row& row : rows) {
            // A new simulator for each row starts the count of opens at 0.
            SimulatedPlatform sim;
            app::TForm1 form(sim.access);
            form.show();
            row.choose(*form.ComboBox1);
            // An editable QComboBox by default adds typed text as an item on Return, which would
            // break the rule that index and COM number agree.
            QCOMPARE(form.ComboBox1->count(), 256);  // typed text is never added as an item
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QCOMPARE(memoLines(form).first(), row.firstLine);
            const bool namesNoPort = !row.firstLine.startsWith(QStringLiteral("VCP found on "));
            QCOMPARE(sim.port.opens(), namesNoPort ? 0 : 1);
            // The refusal stands alone: no closing sentence follows it, as no session ran.
            if (namesNoPort) QCOMPARE(memoLines(form).size(), 1);
        }
    }

    // A typed address is wider than the designed field: the tooltip shows it whole; a picked
    // item gives the tooltip back to the COM table alone.
    void aTypedAddressIsShownWholeInTheTooltip() {
        SimulatedPlatform sim;
        app::TForm1 form(sim.access);
        form.show();
        // Taken before typing, to show afterwards that the field did not grow to fit the address.
        const QRect designed = form.ComboBox1->geometry();
        const QString address = QStringLiteral("rfc2217://127.0.0.1:33771");
        QTest::keyClick(form.ComboBox1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form.ComboBox1->lineEdit(), address);
        // Makes sure that the address really is too wide for the field; if it fitted, the tooltip
        // would not be needed and the test would show little.
        QVERIFY(form.ComboBox1->fontMetrics().horizontalAdvance(address) > form.ComboBox1->lineEdit()->width());
        QVERIFY2(form.ComboBox1->toolTip().startsWith(address + QStringLiteral("\n")), qPrintable(form.ComboBox1->toolTip()));
        QVERIFY(form.ComboBox1->toolTip().contains(QStringLiteral("/dev/ttyUSB0")));
        QCOMPARE(form.ComboBox1->geometry(), designed);
        // Picks COM5 from the list; the address must then leave the tooltip while the table's own
        // text stays.
        form.ComboBox1->setCurrentIndex(5);
        QVERIFY(!form.ComboBox1->toolTip().contains(address));
        QVERIFY(form.ComboBox1->toolTip().contains(QStringLiteral("/dev/ttyUSB0")));
    }
};

int main(int argc, char** argv) {
    // Qt needs the application object before any widget is made, and it must outlive them all.
    app::QuillmateApplication application(argc, argv);
    QStringList shown;
    // Collects the messages instead of showing them, so no dialog waits for a user during the run.
    application.setExceptionDisplay([&](const QString& message) { shown << message; });
    WindowTest windowTest;
    windowTest.exceptionsShown = &shown;
    // qExec returns 0 when all tests pass and another value otherwise, which becomes the exit
    // code.
    return QTest::qExec(&windowTest, argc, argv);
}
#include "window_test.moc"
