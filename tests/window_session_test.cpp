// What the window's session remembers from one Start to the next, against the in-process
// simulated receiver in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "app/tools/simulated_receiver_access.h"
#include "link/port/forwarding_serial_port.h"
#include "support/picked_item.h"
#include "support/recording_front_end.h"

namespace quillmate::app {
namespace {

// A user who closes the window twice once the given line is in the log, and answers the
// question that follows with Yes. The window itself stays (closeWindow does nothing), so it
// can be started again.
struct InsistingUser final : EventPump, WindowControls {
    const std::vector<std::string>* log = nullptr;
    std::string closeAfter;
    WindowSession* session = nullptr;
    int closes = 0;

    QuitLevel pumpEvents() override {
        const bool seen = log && std::find(log->begin(), log->end(), closeAfter) != log->end();
        if (session && seen && closes < 2) {
            ++closes;
            session->requestClose();
        }
        return QuitLevel::none;
    }
    void enableStart(bool) override {}
    void closeWindow() override {}
    void askToForceStop(std::string_view) override { session->answerForcedStop(true); }
};

// A module a forced stop left half-written is silent after a re-plug: the next Start says that
// this is the state the last run left, with that run's sentence, not "run again".
TEST(WindowSession, ASilentModuleAfterAForcedStopIsTheStateTheLastRunLeft) {
    struct Row {
        std::string closeAfter;
        std::string lastSentenceStart;
    };
    for (const Row& row : {Row{"Programming Application...", "Stopped while the new firmware was being written: "},
                           Row{"Programming Almanac...", "Stopped while the almanac was being written, "}}) {
        SimulatedReceiverAccess sim;
        testing::RecordingFrontEnd front;
        InsistingUser user;
        user.log = &front.log.lines;
        user.closeAfter = row.closeAfter;
        testing::PickedItem picked;  // Auto
        WindowSession session(sim.access, front.log, front.progress, picked, user, user);
        user.session = &session;
        session.start();
        ASSERT_TRUE(front.log.lines.back().starts_with(row.lastSentenceStart)) << front.log.lines.back();
        const std::string forcedStopSentence = front.log.lines.back();
        EXPECT_EQ(session.closingSentence(), forcedStopSentence);
        // The window's own step, on the port Auto found: no command of another program.
        EXPECT_EQ(forcedStopSentence.find("quillmate-cli"), std::string::npos) << forcedStopSentence;
        if (row.closeAfter == "Programming Almanac...") {
            EXPECT_NE(forcedStopSentence.find("Re-plug the receiver and press Start with COM65 selected: if the module "
                                              "answers, Start re-flashes it"),
                      std::string::npos)
                << forcedStopSentence;
        }

        sim.receiver.powerCycle(sim.clock.now());
        user.closeAfter.clear();
        for (int start = 0; start < 2; ++start) {  // and again, while it stays silent
            session.start();
            EXPECT_EQ(front.log.lines.back(), "No GPS module answered, as the last run left it: " + forcedStopSentence);
        }
    }
}

// The taskbar button as the session drives it, one entry a call.
struct RecordingTaskbar final : TaskbarButton {
    std::vector<std::string> calls;
    std::vector<int> progress;
    void showProgress(int percent) override {
        calls.push_back("progress");
        progress.push_back(percent);
    }
    void showFailure() override { calls.push_back("failure"); }
    void clearProgress() override { calls.push_back("clear"); }
    void flashUnlessInFront() override { calls.push_back("flash"); }
};

// The button follows the bar through the session, then shows its end: cleared when the log
// turned green, the error colour when it did not; and it flashes either way. Each Start clears
// first, so a failure's colour goes with the next session.
TEST(WindowSession, TheTaskbarButtonFollowsTheBarThenShowsTheEnd) {
    struct Row {
        const char* what;
        int stallAfterRequests;
        std::vector<std::string> end;
    };
    for (const Row& row : {Row{"green", -1, {"clear", "flash"}}, Row{"a stalled write", 20, {"failure", "flash"}}}) {
        sim::ReceiverConfig config;
        config.stallAfterRequests = row.stallAfterRequests;
        SimulatedReceiverAccess sim(config);
        testing::RecordingFrontEnd front;
        InsistingUser user;  // who never closes
        RecordingTaskbar taskbar;
        testing::PickedItem picked;  // Auto
        WindowSession session(sim.access, front.log, front.progress, picked, user, user, taskbar);
        session.start();
        ASSERT_GE(taskbar.calls.size(), 4u) << row.what;
        EXPECT_EQ(taskbar.calls.front(), "clear") << row.what;
        const std::vector<std::string> during(taskbar.calls.begin() + 1, taskbar.calls.end() - 2);
        EXPECT_EQ(during, std::vector<std::string>(front.progress.values.size(), "progress")) << row.what;
        EXPECT_EQ(taskbar.progress, front.progress.values) << row.what;
        EXPECT_GT(std::ranges::max(taskbar.progress), 0) << row.what;
        EXPECT_EQ(std::vector<std::string>(taskbar.calls.end() - 2, taskbar.calls.end()), row.end) << row.what;
    }
}

// A notice the port raises as it closes (a network port's last rate the server did not
// confirm) is shown after the session's own lines, before the closing sentence: it is not
// left for the next open to clear unseen.
TEST(WindowSession, ANoticeRaisedAtCloseIsShownBeforeTheClosingSentence) {
    static constexpr std::string_view kNotice = "The server did not confirm the last rate.";
    class NoticeAtClosePort final : public ForwardingSerialPort {
    public:
        explicit NoticeAtClosePort(SerialPort& inner) : ForwardingPort(inner) {}
        int open(int index, int receiveQueueSize, int transmitQueueSize) override {
            notice_.clear();  // as a network port's own open does
            return ForwardingPort::open(index, receiveQueueSize, transmitQueueSize);
        }
        int close() override {
            notice_ = kNotice;
            return ForwardingPort::close();
        }
        std::string takeNotice() override { return std::exchange(notice_, {}); }

    private:
        std::string notice_;
    };
    // Notices in the log among its lines, as the window shows them.
    struct WindowLog final : SessionLog {
        std::vector<std::string> lines;
        void append(std::string_view line) override { lines.emplace_back(line); }
        void clear() override { lines.clear(); }
        void setColour(LogColour) override {}
    };
    SimulatedReceiverAccess sim;
    NoticeAtClosePort port(sim.port);
    WindowLog log;
    testing::RecordingProgress progress;
    InsistingUser user;  // who never closes
    testing::PickedItem picked;  // Auto
    WindowSession session(ReceiverAccess{port, sim.clock, sim.map}, log, progress, picked, user, user);
    for (int start = 0; start < 2; ++start) {
        session.start();
        ASSERT_GE(log.lines.size(), 2u);
        EXPECT_EQ(log.lines.end()[-2], kNotice) << "Start " << start;
        EXPECT_EQ(log.lines.back(), session.closingSentence()) << "Start " << start;
        EXPECT_EQ(std::ranges::count(log.lines, kNotice), 1) << "Start " << start;
    }
}

// Looking at the receiver's neighbours before a session may wait on the system bus: the
// window stays live meanwhile, and a close then stops the session as it starts, with nothing
// written, instead of letting the window go while a re-flash begins.
TEST(WindowSession, TheWindowStaysLiveWhileItsReceiverIsLookedAtAndACloseThenStopsTheSession) {
    struct Look {
        std::mutex mutex;
        std::condition_variable pumped;
        bool closed = false;
    };
    auto look = std::make_shared<Look>();
    struct ClosingUser final : EventPump, WindowControls {
        std::shared_ptr<Look> look;
        WindowSession* session = nullptr;
        std::optional<bool> closedAtOnce;  // what the first close answered
        int windowCloses = 0;
        QuitLevel pumpEvents() override {
            if (session && !closedAtOnce) {
                closedAtOnce = session->requestClose();
                const std::lock_guard lock(look->mutex);
                look->closed = true;
                look->pumped.notify_all();
            }
            return QuitLevel::none;
        }
        void enableStart(bool) override {}
        void closeWindow() override { ++windowCloses; }
        void askToForceStop(std::string_view) override {}
    } user;
    user.look = look;
    SimulatedReceiverAccess sim;
    ReceiverAccess access = sim.access;
    bool closedDuringTheLook = false;
    // A look as long as the user takes to close the window (at most 10 s: without the window's
    // events meanwhile, no close ever comes).
    access.unsafeNotices = [look, &closedDuringTheLook](const PortTarget&, SerialDeviceMap&) {
        std::unique_lock lock(look->mutex);
        closedDuringTheLook = look->pumped.wait_for(lock, std::chrono::seconds(10), [&] { return look->closed; });
        return std::vector<std::string>{};
    };
    testing::RecordingFrontEnd front;
    testing::PickedItem picked;  // Auto
    WindowSession session(access, front.log, front.progress, picked, user, user);
    user.session = &session;
    session.start();
    EXPECT_TRUE(closedDuringTheLook);
    EXPECT_EQ(user.closedAtOnce, false);  // the window waited for the session
    EXPECT_EQ(user.windowCloses, 1);      // ... and closed after it
    EXPECT_EQ(session.closingSentence(), "Interrupted by the user: nothing was written; run again.");
}

}  // namespace
}  // namespace quillmate::app
