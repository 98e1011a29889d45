// The window as the start-up and memory benchmark runs it: shows TForm1 offscreen, says
// "painted" at its first paint, runs a whole session against the in-process simulated
// receiver, and exits.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/tform1.h"
#include "sim/sim_port.h"
#include "sim/simulated_device_map.h"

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

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    quillmate::sim::VirtualClock clock;
    quillmate::sim::Receiver receiver{quillmate::sim::ReceiverConfig{}};
    quillmate::sim::SimPort port(receiver, clock);
    quillmate::sim::SimulatedDeviceMap map;
    const quillmate::app::Platform platform{port, clock, map};
    quillmate::app::TForm1 form(&platform);
    FirstPaint firstPaint;
    form.installEventFilter(&firstPaint);
    form.show();
    QTimer::singleShot(0, &form, [&] {
        form.Button1->click();
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
