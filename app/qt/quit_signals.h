#pragma once
// SIGINT, SIGTERM and SIGHUP reach the window as a quit request through its event loop, so a
// session running at that moment winds down and releases the bridge before the program ends.
#include <QObject>

#include "os/linux/unique_fd.h"

class QSocketNotifier;

namespace quillmate::app {

class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;  // puts the signals' default handling back

signals:
    void quitRequested(int signalNumber);

private:
    void takeSignal();

    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quillmate::app
