#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "cli/host_services.h"
#include "frontend/port_forms_help.h"
#include "link/discovery/com_port_table.h"
#include "link/serial/system_ports.h"
#include "link/discovery/simulated_ports.h"
#include "sim/linux/pty_receiver.h"
#include "sim/scenarios.h"

namespace quillmate::cli {
namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kExitBySignal = 128;  // plus the signal's number, as a shell reports it

// What the signal handler writes and every session's thread reads: lock-free atomics only.
std::atomic<int> firstQuitSignal{0};  // tells the exit status
std::atomic<int> insistingQuits{0};   // SIGINT and SIGTERM: a second one forces the stop
std::atomic<bool> hungUp{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void onQuitSignal(int number) {
    const int savedErrno = errno;
    int none = 0;
    firstQuitSignal.compare_exchange_strong(none, number);
    if (number == SIGHUP)
        hungUp.store(true);
    else
        insistingQuits.fetch_add(1);
    errno = savedErrno;
}

// The built-in receiver on a pseudo-terminal, played by a thread of its own that never
// takes the quit signals (they must wake the sessions' waits).
class PtyBuiltInReceiver final : public BuiltInReceiver {
public:
    bool start() {
        if (!receiver_.open() || !receiver_.comNumber()) return false;
        sigset_t quitSignals, previous;
        sigemptyset(&quitSignals);
        for (int number : kQuitSignals) sigaddset(&quitSignals, number);
        pthread_sigmask(SIG_BLOCK, &quitSignals, &previous);
        thread_ = std::thread([this] { receiver_.serve(stop_); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return true;
    }
    ~PtyBuiltInReceiver() override {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    // On its pseudo-terminal's COM number (COM97 and above), which no real receiver has.
    PortTarget target() const override { return PortTarget::comPort(receiver_.comNumber().value_or(0)); }
    const std::string& slavePath() const { return receiver_.slavePath(); }
    std::unique_ptr<SystemPort> sessionPort() override {
        // This program plays the receiver itself, so its pseudo-terminal is recognised by path.
        const std::string path = receiver_.slavePath();
        return makeSystemPort([path](const std::string& devicePath) { return devicePath == path; });
    }

private:
    sim::PtyReceiver receiver_{*sim::scenarioConfig("success")};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<BuiltInReceiver> startBuiltInReceiver(std::string& problem) {
    auto receiver = std::make_unique<PtyBuiltInReceiver>();
    if (receiver->start()) return receiver;
    problem = receiver->slavePath().empty() ? "cannot open a pseudo-terminal for the simulated receiver"
                                            : whyNoComNumber(receiver->slavePath());
    return nullptr;
}

QuitRequest::QuitRequest() {
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = 0;  // no SA_RESTART: a sleeping wait wakes at once
    sigemptyset(&action.sa_mask);
    for (int number : kQuitSignals) sigaction(number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

QuitRequest::~QuitRequest() = default;

QuitLevel QuitRequest::pumpEvents() {
    const int quits = insistingQuits.load();
    if (quits >= 2) return QuitLevel::force;
    return quits == 1 || hungUp.load() ? QuitLevel::stop : QuitLevel::none;
}

void QuitRequest::sleep(int ms) {
    // No descriptors: it only sleeps, and a quit signal (handled without SA_RESTART) ends it.
    ::poll(nullptr, 0, ms);
}

int QuitRequest::exitStatus() {
    const int number = firstQuitSignal.load();
    return number ? kExitBySignal + number : 0;
}

std::string_view vanishingHint() { return "see the kernel's log: sudo dmesg"; }

std::string_view checkHelp() {
    return "ModemManager, brltty, gpsd,\n"
           "                  permissions, the write's hold, a sandbox, WSL; exit status 1 when\n"
           "                  anything does\n";
}

std::string_view stoppingHelp() {
    return "130 Ctrl-C, 143 SIGTERM, 129 hang-up when it stopped a session, each after every\n"
           "bridge was released (a signal that stopped none leaves the status to the sessions).\n"
           "A first Ctrl-C or SIGTERM while the firmware is being written lets the write finish;\n"
           "a second one stops at once. A hang-up never counts as a second one. While the firmware\n"
           "is written, sleep, the lid and a shutdown are held off (the login manager's inhibitor).\n";
}

// In single quotes a POSIX shell (sh, bash, zsh) takes every character as it is but the
// quote itself, which closes, is escaped and reopens. Brackets are quoted too: zsh refuses
// a word whose pattern matches no file ("rfc2217://[::1]:3377").
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(kShellPlainCharacters) == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string standInHelp() {
    return wrapped("", "Stand-in firmware images are written only to quillmate-sim, to --simulate, or to " +
                           declarablePorts({"a pseudo-terminal"}) +
                           " named in QUILLMATE_SIMULATED_PORTS (entries separated by ':'; an address is read whole).");
}

// Linux announces new serial devices only through udev's netlink socket; a look at sysfs
// twice a second is cheaper to keep and works in containers too.
struct DeviceMapChanges::Notification {};
DeviceMapChanges::DeviceMapChanges() = default;
DeviceMapChanges::~DeviceMapChanges() = default;
void DeviceMapChanges::sleep(QuitRequest& pump, int ms) { pump.sleep(ms); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::unique_ptr<WriteHold> makeWriteHold() { return makeSystemWriteHold(); }

ConsoleSpeaksUtf8::ConsoleSpeaksUtf8() = default;
ConsoleSpeaksUtf8::~ConsoleSpeaksUtf8() = default;

}  // namespace quillmate::cli
