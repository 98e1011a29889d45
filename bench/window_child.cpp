// The window as the start-up and memory benchmark runs it: shows TForm1 offscreen, says
// "painted" at its first paint, runs a whole session against the in-process simulated
// receiver, and exits.
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "app/qt/tform1.h"
#include "app/real_receiver_access.h"
#include "app/tools/simulated_receiver_access.h"
#include "link/serial/system_ports.h"
#include "link/discovery/com_port_table.h"

namespace {

struct FirstPaint final : QObject {
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen && event->type() == QEvent::Paint) {
            seen = true;
            std::puts("painted");
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }
};


}  // namespace

// With --port PATH: the real window on a real port (the simulated receiver on a pseudo-
// terminal), reporting the longest gap between event-loop passes while the application
// image is transferred: how soon the window repaints during a transfer.
int runOnPort(const char* path) {
    const auto com = quillmate::comNumberOfDevice(path);
    if (!com) return 2;
    const quillmate::app::RealReceiverAccess real(quillmate::makeSystemPort(), quillmate::makeSerialDeviceMap(), "", "");
    quillmate::app::TForm1 form(real.access());
    form.ComboBox1->setCurrentIndex(*com);
    form.show();
    using Wall = std::chrono::steady_clock;
    auto last = Wall::now();
    double longestMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Wall::now();
        const QString log = form.Memo1->toPlainText();
        if (log.contains(QStringLiteral("Programming Application...")) &&
            !log.contains(QStringLiteral("Application programming successful")))
            longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    tick.start(5);
    QTimer::singleShot(0, &form, [&] {
        form.Button1->click();
        std::printf("longest gap between event-loop passes during the application transfer: %.1f ms\n", longestMs);
        std::printf("%s\n", form.Memo1->toPlainText().split(QLatin1Char('\n')).contains(QStringLiteral("Done.")) ? "done" : "failed");
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc == 3 && std::string_view(argv[1]) == "--port") return runOnPort(argv[2]);
    quillmate::app::SimulatedReceiverAccess simulated;
    quillmate::app::TForm1 form(simulated.access);
    FirstPaint firstPaint;
    form.installEventFilter(&firstPaint);
    form.show();
    QTimer::singleShot(0, &form, [&] {
        form.Button1->click();
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
