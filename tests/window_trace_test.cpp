// The window's wire trace: `quillmate --trace FILE` records what every session sends and
// receives, on the window's own platform parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/real_receiver_access.h"
#include "app/window_start.h"
#include "support/picked_item.h"
#include "support/recording_front_end.h"

namespace quillmate::app {
namespace {

// A port whose device is absent: every open fails, as an unplugged receiver's does.
class AbsentPort : public SystemPort {
public:
    explicit AbsentPort(std::string device = "COM5", int* opens = nullptr) : device_(std::move(device)), opens_(opens) {}
    int open(int, int, int) override {
        if (opens_) ++*opens_;
        return kCannotOpen;
    }
    int close() override { return kNotOpen; }
    int setBaud(unsigned) override { return kNotOpen; }
    int setWriteNoWait(int on) override { return on; }
    int write(const std::uint8_t*, int) override { return kNotOpen; }
    int read(std::uint8_t*, int) override { return kNotOpen; }
    int bytesWaiting() override { return kNotOpen; }
    int clearReceive() override { return kNotOpen; }
    int discardOutput() override { return kNotOpen; }
    void waitForInput(std::uint32_t) override {}
    void idle(std::uint32_t) override {}
    bool lineGone() const override { return false; }
    bool reachesSimulatedReceiver() const override { return false; }
    std::string devicePath() const override { return device_; }
    std::string openProblem() const override { return device_ + ": the device is not there"; }
    std::string boundAddress() const override { return device_.starts_with("rfc2217://") ? device_ : ""; }

private:
    std::string device_;
    int* opens_;
};

// The selector with text typed into it.
struct TypedSelector final : SelectorControl {
    std::string text;
    int pickedIndex() const override { return -1; }
    std::string shownText() const override { return text; }
};

// The system's map with one receiver in it.
struct OneReceiverMap final : testing::TableDeviceMap {
    OneReceiverMap() { entries["\\Device\\USBSER000"] = "COM5"; }
};

struct NoControls final : WindowControls {
    void enableStart(bool) override {}
    void closeWindow() override {}
    void askToForceStop(std::string_view) override {}
};

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowTrace, EverySessionOfTheWindowIsRecorded) {
    const auto path = std::filesystem::path(::testing::TempDir()) / "quillmate-window-trace.txt";
    std::filesystem::remove(path);
    testing::RecordingFrontEnd front;
    {
        RealReceiverAccess real(std::make_unique<AbsentPort>(), std::make_unique<OneReceiverMap>(), path.string(),
                                windowTraceHeader("9.9.9"));
        ASSERT_EQ(real.problem(), "");
        testing::CountingPump pump;
        NoControls controls;
        testing::PickedItem autoPicked;
        WindowSession session(real.access(), front.log, front.progress, autoPicked, pump, controls);
        session.start();
        session.start();
    }  // the window has closed: the trace is complete
    const std::string trace = contentsOf(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    EXPECT_EQ(front.log.lines.back(), "The port could not be opened: see the reason, then run again.");
    std::size_t opens = 0;
    for (std::size_t at = 0; (at = trace.find("open COM5 -> -103", at)) != std::string::npos; ++at) ++opens;
    EXPECT_EQ(opens, 2u) << trace;
    // The header first: the program, its images and when it started; then at each Start its
    // time and the port the selector names, before the port found is opened.
    EXPECT_TRUE(trace.find("# quillmate 9.9.9; firmware images: ") != std::string::npos) << trace;
    EXPECT_LT(trace.find("; started 20"), trace.find("# Start at 20")) << trace;
    for (std::size_t start = 0, open = 0; const int session : {1, 2}) {
        start = trace.find("# Start at 20", start + 1);
        open = trace.find("open COM5 -> -103", open + 1);
        EXPECT_LT(start, open) << "session " << session << "\n" << trace;
        const std::string remark = trace.substr(start, trace.find('\n', start) - start);
        EXPECT_TRUE(remark.ends_with("Z; port Auto")) << remark;
    }
}

// A trace whose file stops taking it (a full disk) is said to be cut after each session, before
// the closing sentence, as the command line says it of its own.
TEST(WindowTrace, ATraceNotWrittenWholeIsSaid) {
    const std::string full = "/dev/full";  // takes nothing written to it
    if (!std::filesystem::exists(full)) GTEST_SKIP() << "no " << full << " here";
    testing::RecordingFrontEnd front;
    RealReceiverAccess real(std::make_unique<AbsentPort>(), std::make_unique<OneReceiverMap>(), full,
                            windowTraceHeader("9.9.9"));
    ASSERT_EQ(real.problem(), "");
    testing::CountingPump pump;
    NoControls controls;
    testing::PickedItem autoPicked;
    WindowSession session(real.access(), front.log, front.progress, autoPicked, pump, controls);
    session.start();
    ASSERT_GE(front.log.lines.size(), 2u);
    EXPECT_EQ(front.log.lines.end()[-2], "The trace could not be written whole to " + full);
    EXPECT_EQ(front.log.lines.back(), "The port could not be opened: see the reason, then run again.");
}

// A typed rfc2217:// address runs the session on that port, other text that names a port on
// the system's own; text that names no port is said to be so, and nothing is opened.
TEST(WindowSelector, ATypedNetworkAddressRunsTheSessionOnThatPortAndTextThatNamesNoPortOpensNothing) {
    std::vector<std::string> made;
    int opens = 0;
    RealReceiverAccess real(std::make_unique<AbsentPort>("COM5", &opens), std::make_unique<OneReceiverMap>(), "", "",
                            [&](const PortTarget& target, std::function<bool()>) {
                                made.push_back(target.name());
                                return std::make_unique<AbsentPort>(target.name());
                            });
    testing::RecordingFrontEnd front;
    testing::CountingPump pump;
    NoControls controls;
    TypedSelector selector;
    WindowSession session(real.access(), front.log, front.progress, selector, pump, controls);
    const auto run = [&](const std::string& typed) {
        selector.text = typed;
        session.start();
        return front.log.lines;
    };
    using Lines = std::vector<std::string>;
    EXPECT_EQ(run(" rfc2217://127.0.0.1:3377 "),
              (Lines{"VCP found on rfc2217://127.0.0.1:3377: []", "The port could not be opened",
                     "rfc2217://127.0.0.1:3377: the device is not there",
                     "The port could not be opened: see the reason, then run again."}));
    EXPECT_EQ(run("Auto"), (Lines{"VCP found on COM5: [USBSER000]", "The port could not be opened",
                                  "COM5: the device is not there",
                                  "The port could not be opened: see the reason, then run again."}));
    EXPECT_EQ(made, Lines{"rfc2217://127.0.0.1:3377"});
    EXPECT_EQ(opens, 1);
    for (const auto& [typed, said] : std::vector<std::pair<std::string, std::string>>{
             {"COM5x", "COM5x names no port: type COMn, rfc2217://HOST:PORT or usb:SERIAL"},
             {" COM256 ", "COM256 names no port: type COMn, rfc2217://HOST:PORT or usb:SERIAL"},
             {"\tCOM256\r\n", "COM256 names no port: type COMn, rfc2217://HOST:PORT or usb:SERIAL"},
             // Digits other than 0 to 9 are shown for what they are.
             {"COM\u0669\u0667", "\"COM\u0669\u0667\" names no port: type COMn, rfc2217://HOST:PORT or usb:SERIAL"},
             {std::string(300, 'x'), std::string(200, 'x') + "... names no port: type COMn, rfc2217://HOST:PORT or usb:SERIAL"},
             {"rfc2217://127.0.0.1", "rfc2217://127.0.0.1: give the server's host and port (rfc2217://HOST:PORT)"}}) {
        front.log.append("the last session's line");
        front.log.colour = LogColour::green;
        EXPECT_EQ(run(typed), Lines{said});
        EXPECT_EQ(front.log.colour, LogColour::window);
    }
    // A typed path is told what is wrong with it (on Linux that it does not exist; on
    // Windows, which names no port by a path, that it is no COM port).
    const Lines typedPath = run("/nonexistent/ttyACM0");
    ASSERT_EQ(typedPath.size(), 1u);
    EXPECT_TRUE(typedPath[0].starts_with("/nonexistent/ttyACM0: /nonexistent/ttyACM0 ")) << typedPath[0];
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(opens, 1);
}

// A far server that never takes the connection: the window keeps handling its events while
// the open waits, and a close ends the wait; the session ends as stopped and the window closes.
TEST(WindowSelector, AWindowClosedWhileAFarServerIsReachedStopsAtOnceAndCloses) {
    constexpr int kGivesUpAfter = 1000;  // looks, as a connect's time-out would end it
    // Its open waits until the quit check says so, as a connect to such a server does.
    class UnansweredServerPort final : public AbsentPort {
    public:
        explicit UnansweredServerPort(std::function<bool()> quitAsked)
            : AbsentPort("rfc2217://127.0.0.1:3377"), quitAsked_(std::move(quitAsked)) {}
        int open(int, int, int) override {
            while (looks < kGivesUpAfter && !quitAsked_()) ++looks;
            return kCannotOpen;
        }
        int looks = 0;

    private:
        std::function<bool()> quitAsked_;
    };
    // Closes the window on its fifth event while a session runs.
    struct ClosingUser final : EventPump, WindowControls {
        WindowSession* session = nullptr;
        int events = 0;
        bool closed = false;
        QuitLevel pumpEvents() override {
            if (++events == 5 && session->running() && session->requestClose()) closed = true;
            return QuitLevel::none;
        }
        void enableStart(bool) override {}
        void closeWindow() override { closed = true; }
        void askToForceStop(std::string_view) override {}
    };
    UnansweredServerPort* made = nullptr;
    RealReceiverAccess real(std::make_unique<AbsentPort>(), std::make_unique<OneReceiverMap>(), "", "",
                            [&](const PortTarget&, std::function<bool()> quitAsked) {
                                auto port = std::make_unique<UnansweredServerPort>(std::move(quitAsked));
                                made = port.get();
                                return port;
                            });
    testing::RecordingFrontEnd front;
    ClosingUser user;
    TypedSelector selector;
    selector.text = "rfc2217://127.0.0.1:3377";
    WindowSession session(real.access(), front.log, front.progress, selector, user, user);
    user.session = &session;
    session.start();
    ASSERT_NE(made, nullptr);
    EXPECT_LT(made->looks, kGivesUpAfter);
    EXPECT_TRUE(user.closed);
    EXPECT_EQ(front.log.lines.at(1), "Stopped by the user");
    EXPECT_EQ(front.log.lines.back(), "Interrupted by the user: nothing was written; run again.");
}

}  // namespace
}  // namespace quillmate::app
