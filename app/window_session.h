#pragma once
// What the window does, the same in every toolkit: Start runs one session on the window's
// thread and refuses a second while one runs; a close during a session winds it down first;
// after the session come the reason a port would not open and the closing sentence. The
// toolkit code only draws and hands over its controls.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/taskbar_button.h"
#include "frontend/session_runner.h"
#include "runtime/front_end.h"
#include "runtime/session_context.h"
#include "session/session_record.h"

namespace quillmate::app {

// What the window talks to the receiver with: the real serial port, or in tests and the
// screenshot tools the in-process simulated receiver; and where its wire trace goes.
struct ReceiverAccess {
    SerialPort& port;
    Clock& clock;
    SerialDeviceMap& deviceMap;
    // Why the port could not be opened, in a person's words; empty when it is not known.
    std::function<std::string()> openProblem = {};
    // Before each session: readies the port for the one the selector names (a port on another
    // machine, whose open ends early once quitAsked says so, or the system's own). Absent where
    // the window reaches no network.
    std::function<void(const PortTarget&, std::function<bool()> quitAsked)> choosePort = {};
    // Holds off sleep and shutdown during the write; none leaves the computer as it is.
    WriteHold* writeHold = nullptr;
    TraceRequest trace = {};
    // Before each session: what would disturb a re-flash on its receiver, said at the head of
    // the log; none looks at nothing.
    UnsafeNotices unsafeNotices = {};
};

// The window's port selector as the toolkit shows it.
class SelectorControl {
public:
    virtual ~SelectorControl() = default;
    // The item picked in the list: 0 "Auto", k "COMk:", -1 none.
    virtual int pickedIndex() const = 0;
    // The text in its field, perhaps typed by hand.
    virtual std::string shownText() const = 0;
};

// What the session needs of the window's controls besides the log, the bar and the selector.
class WindowControls {
public:
    virtual ~WindowControls() = default;
    virtual void enableStart(bool enabled) = 0;  // Start and the selector together
    virtual void closeWindow() = 0;              // closes for good; the session has ended
    // Asks, without blocking (the write goes on meanwhile), whether to stop at once when the
    // user insists on closing while the firmware is being written; the answer comes back
    // through WindowSession::answerForcedStop. The answer offered first is No.
    virtual void askToForceStop(std::string_view question) = 0;
};

// What the window asks before a close cuts the firmware's write short: once the application
// is being written the module is left without working firmware; before, while only the
// almanac is, whether it still starts is not known.
inline constexpr std::string_view kForcedStopQuestion =
    "Stop now? The module will be left without working firmware, and this program cannot reach a module in that state.";
inline constexpr std::string_view kForcedStopInAlmanacQuestion =
    "Stop now? Only the almanac is being written so far: the module may still start afterwards, but that is not "
    "known.";

class WindowSession {
public:
    // toolkitPump handles the window's pending events (its answer is not used: a quit is a
    // close request, see requestClose).
    // The taskbar button follows the bar during a session and shows how it ended.
    WindowSession(const ReceiverAccess& receiver, SessionLog& log, ProgressBar& progress, SelectorControl& selector,
                  EventPump& toolkitPump, WindowControls& controls, TaskbarButton& taskbar = noTaskbarButton);

    bool running() const { return runner_.context().quit.running(); }
    // True while the module's firmware is being written: a close then waits for its end.
    bool writing() const { return runner_.context().quit.writePhase(); }

    // What Start does. Returns when the session has ended.
    void start();

    // A close request: true when the window may close now. During a session the session
    // winds down through its failure paths (the bridge released) and the window closes
    // after it; while the firmware is being written it goes on to the end of the write. A
    // second close then asks whether to stop at once, unless mayForce is false (a hang-up,
    // a log-off: nobody is there to answer).
    bool requestClose(bool mayForce = true);
    // The user's answer to the question askToForceStop put.
    void answerForcedStop(bool stopNow);
    // The last session's closing sentence, empty before the first: what the program says on
    // stderr as the window ends, since the log goes with it.
    const std::string& closingSentence() const { return closingSentence_; }

private:
    class ClosingPump final : public EventPump {
    public:
        ClosingPump(EventPump& toolkit, const QuitLevel& level) : toolkit_(toolkit), level_(level) {}
        QuitLevel pumpEvents() override {
            toolkit_.pumpEvents();
            return level_;
        }

    private:
        EventPump& toolkit_;
        const QuitLevel& level_;
    };

    class ProgressOnTaskbar final : public ProgressBar {
    public:
        ProgressOnTaskbar(ProgressBar& bar, TaskbarButton& taskbar) : bar_(bar), taskbar_(taskbar) {}
        void setPosition(int percent) override {
            bar_.setPosition(percent);
            taskbar_.showProgress(percent);
        }

    private:
        ProgressBar& bar_;
        TaskbarButton& taskbar_;
    };

    static inline NoTaskbarButton noTaskbarButton;

    bool closeWhenSessionEnds_ = false;
    bool starting_ = false;  // from Start to the session's end: a close then waits for it
    QuitLevel quitLevel_ = QuitLevel::none;
    bool asking_ = false;
    ClosingPump pump_;
    SessionLog& log_;
    WindowControls& controls_;
    TaskbarButton& taskbar_;
    ProgressOnTaskbar progress_;
    std::function<void(const PortTarget&, std::function<bool()>)> choosePort_;
    SelectorControl& selector_;
    std::string tracePath_;
    SessionRunner runner_;
    std::optional<SessionRecord> lastRecord_;  // the last session's, on lastPort_
    std::string lastPort_;
    std::string closingSentence_;
};

// The log's notice line at start: which images the build carries and, for stand-in images,
// simulatedReceivers, what counts as a simulated receiver on this platform; then
// tryWithoutReceiver, how to try the window with a simulated receiver there; then
// comNumbersHint, where this platform's COM numbers are explained (empty where they are the
// system's own).
std::string noticeLine(std::string_view simulatedReceivers, std::string_view tryWithoutReceiver,
                       std::string_view comNumbersHint);

// The port the selector shows: a picked item as it stands, or typed text read as the command
// line reads --port ("Auto", "COM5", "COM5:", "5", a device path, an address of a transport
// such as rfc2217://HOST:PORT). Nothing when nothing is picked or typed, or when the typed
// text names no port: then problem says why.
std::optional<PortTarget> shownPortTarget(std::string_view shownText, int pickedIndex, std::string& problem);
// What Start says after typed text that names no port, in place of a session (nothing is
// opened): " names no port: type COMn, rfc2217://HOST:PORT or usb:SERIAL", a form for each transport.
std::string namesNoPort();

// The message the application's error display shows for the exception being handled: its
// own text, or an empty message for an exception of another kind.
std::string currentExceptionMessage();

}  // namespace quillmate::app
