#include "app/window_session.h"

#include <exception>

#include "app/window_design.h"
#include "images/image_set.h"
#include "link/discovery/port_text.h"
#include "link/discovery/echoed_value.h"
#include "link/port/forwarding_serial_port.h"
#include "link/targets/transports.h"
#include "frontend/port_forms_help.h"
#include "frontend/user_text.h"
#include "frontend/utc_time.h"
#include "session/session.h"

namespace quillmate::app {
namespace {

// An echo of typed text cut as every echo is, for the log, whose text is Latin-1: the cut
// shows as three dots, Latin-1 having no ellipsis.
std::string withLatin1EchoesCut(std::string_view message) {
    constexpr std::string_view kEllipsis = "\u2026";
    std::string text = withEchoesCut(message);
    for (std::size_t at; (at = text.find(kEllipsis)) != std::string::npos;) text.replace(at, kEllipsis.size(), "...");
    return text;
}

// What the selector names at Start: a port, or why its typed text names no port, and then no
// port is looked up or opened. An empty field has no entry selected: the session finds no
// port, as designed.
struct SelectorReading {
    std::optional<PortTarget> port;
    std::string problem;
};

SelectorReading readSelector(const SelectorControl& selector) {
    SelectorReading reading;
    reading.port = shownPortTarget(selector.shownText(), selector.pickedIndex(), reading.problem);
    return reading;
}

// The window's port as its runner holds it: the access's, which says why an open failed.
class AccessPort final : public ForwardingPort<SystemPort> {
public:
    explicit AccessPort(const ReceiverAccess& receiver) : ForwardingPort(receiver.port), openProblem_(receiver.openProblem) {}
    std::string devicePath() const override { return {}; }
    std::string openProblem() const override { return openProblem_ ? openProblem_() : std::string(); }

private:
    std::function<std::string()> openProblem_;
};

// The access's device map, which outlives the window.
class AccessMap final : public SerialDeviceMap {
public:
    explicit AccessMap(SerialDeviceMap& map) : map_(map) {}
    bool open() override { return map_.open(); }
    bool hasEntry(std::string_view name) override { return map_.hasEntry(name); }
    std::string readText(std::string_view name) override { return map_.readText(name); }
    void close() override { map_.close(); }

private:
    SerialDeviceMap& map_;
};

}  // namespace

WindowSession::WindowSession(const ReceiverAccess& receiver, SessionLog& log, ProgressBar& progress, SelectorControl& selector,
                             EventPump& toolkitPump, WindowControls& controls, TaskbarButton& taskbar)
    : pump_(toolkitPump, quitLevel_),
      log_(log),
      controls_(controls),
      taskbar_(taskbar),
      progress_(progress, taskbar),
      choosePort_(receiver.choosePort),
      selector_(selector),
      tracePath_(receiver.trace.path),
      runner_(std::make_unique<AccessPort>(receiver), std::make_unique<AccessMap>(receiver.deviceMap), receiver.clock,
              {pump_, log, progress_}, receiver.trace, receiver.writeHold, receiver.unsafeNotices) {}

void WindowSession::start() {
    if (running()) return;  // Start is disabled while a session runs; this guards the rest
    quitLevel_ = QuitLevel::none;
    asking_ = false;
    // Start and the selector come back whatever way the session ends.
    struct DisabledWhileRunning {
        WindowControls& controls;
        explicit DisabledWhileRunning(WindowControls& c) : controls(c) { controls.enableStart(false); }
        ~DisabledWhileRunning() { controls.enableStart(true); }
    };
    // An exception out of a platform part would leave the port open, and every later Start
    // would find it taken: it is closed on the way out.
    struct PortClosedOnEscape {
        SerialPort& port;
        const int exceptionsBefore = std::uncaught_exceptions();
        ~PortClosedOnEscape() {
            if (std::uncaught_exceptions() > exceptionsBefore) port.close();
        }
    };
    const SelectorReading reading = readSelector(selector_);
    // The window's trace holds every session: each Start names its port there.
    runner_.context().port.annotate(
        "Start at " + utcNow() + "; " +
        (reading.problem.empty() ? "port " + (reading.port ? reading.port->name() : "none selected") : reading.problem));
    if (!reading.problem.empty()) {
        log_.clear();
        log_.setColour(LogColour::window);
        log_.append(reading.problem);
        return;
    }
    // While a far server is reached the window stays alive, and a close ends the wait.
    if (choosePort_)
        choosePort_(reading.port.value_or(PortTarget::automatic()), [this] { return pump_.pumpEvents() != QuitLevel::none; });
    taskbar_.clearProgress();  // a failure's colour from the last session goes
    SessionRun record;
    {
        // The window's events go on before the session too (while its receiver's neighbours
        // are looked at): a close then stops the session as it starts.
        struct Starting {
            bool& flag;
            explicit Starting(bool& f) : flag(f) { flag = true; }
            ~Starting() { flag = false; }
        } starting{starting_};
        const DisabledWhileRunning guard(controls_);
        const PortClosedOnEscape closed{runner_.context().port};
        record = runner_.run(reading.port);
    }
    // After the session's own lines: why the port could not be opened, that the trace could
    // not be written whole, and what happened in one plain sentence with the next step.
    if (record.ending == Ending::portNotOpened && !record.openProblem.empty()) log_.append(record.openProblem);
    if (!record.traceWhole) log_.append("The trace could not be written whole to " + tracePath_);
    const std::string port = record.port ? record.port->name() : std::string();
    const SessionRecord* lastOnThisPort = lastRecord_ && lastPort_ == port ? &*lastRecord_ : nullptr;
    closingSentence_ = endingSentence(record, NextSteps::window(port), lastOnThisPort);
    if (!closingSentence_.empty()) log_.append(closingSentence_);
    // What the module was left as stays known until a session finds it answering again.
    if (!lastOnThisPort || record.ending != Ending::noModule) {
        lastRecord_ = record;
        lastPort_ = port;
    }
    if (record.ending == Ending::confirmed)
        taskbar_.clearProgress();
    else
        taskbar_.showFailure();
    taskbar_.flashUnlessInFront();
    if (closeWhenSessionEnds_) controls_.closeWindow();
}

bool WindowSession::requestClose(bool mayForce) {
    if (!running() && !starting_) return true;
    if (!closeWhenSessionEnds_) {
        closeWhenSessionEnds_ = true;
        quitLevel_ = QuitLevel::stop;
    } else if (mayForce && writing() && quitLevel_ == QuitLevel::stop && !asking_) {
        asking_ = true;
        controls_.askToForceStop(runner_.context().quit.applicationWriteBegun() ? kForcedStopQuestion
                                                                                 : kForcedStopInAlmanacQuestion);
    }
    return false;
}

void WindowSession::answerForcedStop(bool stopNow) {
    asking_ = false;
    if (stopNow && writing()) quitLevel_ = QuitLevel::force;
}

std::string noticeLine(std::string_view simulatedReceivers, std::string_view tryWithoutReceiver,
                       std::string_view comNumbersHint) {
    std::string line = imagesAreStandIns() ? "This build carries stand-in firmware images and writes only to a simulated "
                                             "receiver: " + std::string(simulatedReceivers) + "."
                                           : std::string("This build carries the real firmware images.");
    line.append(" ").append(tryWithoutReceiver);
    if (!comNumbersHint.empty()) line.append(" ").append(comNumbersHint);
    return line;
}

std::optional<PortTarget> shownPortTarget(std::string_view shownText, int pickedIndex, std::string& problem) {
    if (pickedIndex >= 0 && pickedIndex < kSelectorItems && shownText == selectorItem(pickedIndex))
        return pickedIndex == 0 ? PortTarget::automatic() : PortTarget::comPort(pickedIndex);
    const std::string word(withoutBlanks(shownText));
    if (word.empty()) return std::nullopt;
    std::string why;
    if (auto target = resolvePortTarget(word, why)) return target;
    // A mistyped address or path is told what is wrong with it; other text, what the field takes.
    const bool namesAPath = word.find('/') != std::string::npos;
    problem = withLatin1EchoesCut(transportNamedBy(word) || namesAPath ? why : echoed(word) + namesNoPort());
    return std::nullopt;
}

std::string namesNoPort() { return " names no port: type " + typedPortForms(); }

std::string currentExceptionMessage() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return {};
    }
}

}  // namespace quillmate::app
