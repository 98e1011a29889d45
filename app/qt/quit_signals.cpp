#include "app/qt/quit_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace quillmate::app {
namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler may only write to a descriptor; the event loop reads the other end.
volatile std::sig_atomic_t signalWriteEnd = -1;

void onQuitSignal(int number) {
    const int savedErrno = errno;  // the code the signal interrupted may be about to read it
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return;
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    signalWriteEnd = writeEnd_.get();
    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::takeSignal);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int number : kQuitSignals) sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    for (int number : kQuitSignals) std::signal(number, SIG_DFL);
    signalWriteEnd = -1;
}

void QuitSignals::takeSignal() {
    unsigned char byte = 0;
    while (::read(readEnd_.get(), &byte, 1) == 1) emit quitRequested(byte);
}

}  // namespace quillmate::app
