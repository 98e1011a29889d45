// Takes the README's screenshots of the real window: one mid-transfer, one after the
// session, against the in-process simulated receiver. Run under Xvfb by docs/screenshots.sh.
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/qt/tform1.h"
#include "app/tools/simulated_receiver_access.h"

namespace {


// Repaints and drains the events first, so that the screen shows the widgets' current state;
// returns false when the picture could not be saved.
bool shoot(QWidget& window, const QString& path) {
    window.repaint();
    QCoreApplication::processEvents();
    QPixmap picture = window.screen()->grabWindow(window.winId());
    // Where the screen cannot be read back, the widget draws itself into the picture instead.
    if (picture.isNull()) picture = window.grab();
    return picture.save(path);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    quillmate::app::SimulatedReceiverAccess simulated;
    quillmate::app::TForm1 form(simulated.access);
    form.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    bool midShot = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Fires from within the session's event handling, since click() below is still running.
        // midShot turns true only on a saved picture, so a failed save is tried again at the next
        // tick.
        if (!midShot && form.ProgressBar1->value() >= 45 &&
            form.Memo1->toPlainText().contains(QStringLiteral("Programming Application..."))) {
            midShot = shoot(form, dir + QStringLiteral("/window-mid-transfer.png"));
        }
    });
    watch.start(0);
    // Deferred until exec() runs, because QCoreApplication::exit() has no effect before the event
    // loop has started.
    QTimer::singleShot(0, &form, [&] {
        form.Button1->click();  // returns when the session has ended
        watch.stop();
        const bool afterShot = shoot(form, dir + QStringLiteral("/window-after-session.png"));
        // Status 0 needs both pictures.
        QCoreApplication::exit(midShot && afterShot ? 0 : 1);
    });
    return QApplication::exec();
}
