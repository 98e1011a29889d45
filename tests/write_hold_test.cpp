// The write's hold: taken before the boot loader is entered, released at the boot loader's
// "OK" or, after a forced stop, once the line has run dry, and at every other end; one hold of
// the system's for all of a program's sessions, however their writes overlap. Against the
// simulated receiver in virtual time, with a hold that records.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "runtime/shared_write_hold.h"
#include "support/simulated_session.h"
#include "support/write_hold_moments.h"

namespace quillmate {
namespace {

using testing::Moments;
using testing::MomentLog;
using testing::MomentPort;
using testing::SimulatedSession;

struct RecordingHold final : WriteHold {
    std::optional<std::string> refusal;  // why the system says no, when it does
    std::atomic<bool> held{false};
    std::atomic<int> takes{0}, releases{0};
    std::optional<std::string> take() override {
        ++takes;
        if (refusal) return refusal;
        held = true;
        return std::nullopt;
    }
    void release() override {
        ++releases;
        held = false;
    }
};

// Asks to quit, once or insisting, from the first moment a predicate holds.
struct QuitWhen final : EventPump {
    std::function<bool()> now = [] { return false; };
    QuitLevel level = QuitLevel::stop;
    bool asked = false;
    QuitLevel pumpEvents() override {
        asked = asked || now();
        return asked ? level : QuitLevel::none;
    }
};

// One session whose log and port note the moments, with hold behind the context's seam and
// held telling whether the system's hold is held.
struct MomentSession {
    explicit MomentSession(WriteHold& hold, std::function<bool()> held, sim::ReceiverConfig config = {})
        : s(std::move(config)), log(moments, held), port(s.port, moments, held) {
        context.writeHold = &hold;
    }
    SessionRecord run() { return runSession(context, SessionGoal::reflash); }

    Moments moments;
    SimulatedSession s;
    QuitWhen quit;
    MomentLog log;
    MomentPort port;
    SessionContext context{{port, s.clock, quit, log, s.progress, s.selector, s.map}};
};

// At each moment of a write that ends at "OK", whether the hold is held.
const std::pair<const char*, bool> kWriteMoments[] = {
    {"Nemerix GPS module with firmware 4.0.13_PROD detected", false},
    {"Setting baudrate to 38400bps", true},  // from before the boot loader is entered
    {"write entry", true},
    {"write almanac header", true},
    {"Bytes to program: 4096", true},  // the almanac
    {"write application header", true},
    {"Bytes to program: 428072", true},  // the application
    {"write EX", true},
    {"GPS module reported programming ok", true},
};

void expectHeldExactlyThroughTheWrite(const Moments& m) {
    for (const auto& [moment, held] : kWriteMoments) {
        SCOPED_TRACE(moment);
        ASSERT_TRUE(m.reached(moment));
        EXPECT_EQ(m.heldAt(moment), held);
    }
    EXPECT_FALSE(m.heldAfter("GPS module reported programming ok"));  // let go at "OK"
}

TEST(WriteHold, IsHeldFromTheBootLoadersEntryToItsOk) {
    RecordingHold hold;
    MomentSession session(hold, [&] { return hold.held.load(); });
    EXPECT_EQ(session.run().ending, Ending::confirmed);
    expectHeldExactlyThroughTheWrite(session.moments);
    EXPECT_EQ(hold.takes, 1);
    EXPECT_EQ(hold.releases, 1);
}

TEST(WriteHold, AFirstQuitDuringTheWriteHoldsUntilOk) {
    RecordingHold hold;
    MomentSession session(hold, [&] { return hold.held.load(); });
    session.quit.now = [&] { return session.moments.reached("write application header"); };
    EXPECT_TRUE(session.run().interrupted);
    expectHeldExactlyThroughTheWrite(session.moments);
    EXPECT_FALSE(hold.held);
}

TEST(WriteHold, AForcedStopHoldsUntilTheLineHasRunDry) {
    RecordingHold hold;
    MomentSession session(hold, [&] { return hold.held.load(); });
    session.quit.level = QuitLevel::force;
    session.quit.now = [&] { return session.moments.reached("Bytes to program: 428072"); };
    const SessionRecord record = session.run();
    EXPECT_TRUE(record.forcedStop);
    const Moments& m = session.moments;
    EXPECT_TRUE(m.heldAt("discard"));
    ASSERT_TRUE(m.reached("drain"));
    std::size_t drains = 0;
    bool afterDrain = false;
    for (const auto& [moment, held] : m.seen) {
        if (moment == "drain") {
            ++drains;
            EXPECT_TRUE(held) << "drain " << drains;
        } else if (drains > 0 && !afterDrain) {
            afterDrain = true;
            EXPECT_EQ(moment, "rate 9600");  // the release begins
            EXPECT_FALSE(held);
        }
    }
    EXPECT_TRUE(afterDrain);
    EXPECT_EQ(hold.releases, 1);
}

// Ends that come by themselves: each lets go of the hold; a session that never reaches the
// boot loader takes none.
TEST(WriteHold, EveryEndingLetsGoAndOnlyAWriteTakesIt) {
    struct Case {
        const char* name;
        std::function<void(sim::ReceiverConfig&)> fault;
        int takes;
    };
    const Case cases[] = {
        {"stall_in_the_application", [](sim::ReceiverConfig& c) { c.stallAfterRequests = 3; }, 1},
        {"exit_unanswered", [](sim::ReceiverConfig& c) { c.answerExit = false; }, 1},
        {"unplugged_mid_write", [](sim::ReceiverConfig& c) { c.unplugAt = sim::ms(20'000); }, 1},
        {"no_boot_loader", [](sim::ReceiverConfig& c) { c.answerBootEntry = false; }, 1},  // let go when unanswered
        {"silent_module", [](sim::ReceiverConfig& c) { c.moduleSilent = true; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReceiverConfig config;
        c.fault(config);
        RecordingHold hold;
        MomentSession session(hold, [&] { return hold.held.load(); }, config);
        EXPECT_NE(session.run().ending, Ending::confirmed);
        EXPECT_EQ(hold.takes, c.takes);
        EXPECT_EQ(hold.releases, c.takes);
        EXPECT_FALSE(hold.held);
    }
}

// Where the system gives no hold, the session goes on, and the user hears once why and for how
// long to keep the computer awake.
TEST(WriteHold, ARefusedHoldIsSaidOnceAndTheSessionsGoOn) {
    RecordingHold system;
    system.refusal = "no login manager answers: nobody home";
    SharedWriteHold shared(system);
    std::vector<std::string> notices;
    for (int run = 0; run < 2; ++run) {
        MomentSession session(shared, [] { return false; });
        EXPECT_EQ(session.run().ending, Ending::confirmed);
        notices.insert(notices.end(), session.log.notices.begin(), session.log.notices.end());
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("The computer is not kept awake during the write (no login manager answers: "
                                       "nobody home): keep it awake and on power for about "))
        << notices[0];
    EXPECT_TRUE(notices[0].ends_with(" s.")) << notices[0];
    EXPECT_EQ(system.takes, 2);  // asked again at each write: a login manager may have started since
    EXPECT_EQ(system.releases, 2);  // what a refused hold did take is let go of all the same
}

// The station: two sessions on threads of their own, the second starting its write while the
// first writes and ending it after the first has ended. One system hold spans both.
TEST(WriteHold, OverlappingWritesShareOneHoldFromTheFirstStartToTheLastEnd) {
    RecordingHold system;
    SharedWriteHold shared(system);
    const auto held = [&] { return system.held.load(); };
    // One moment a thread waits for, on a mutex and a condition. std::latch waits through
    // libstdc++'s atomic waits, which on Windows (no futex) run on a shared pool of their own;
    // this test hung once there, in such a wait, under Wine.
    struct Moment {
        std::mutex mutex;
        std::condition_variable reached;
        bool passed = false;
        void count_down() {
            const std::lock_guard lock(mutex);
            passed = true;
            reached.notify_all();
        }
        void wait() {
            std::unique_lock lock(mutex);
            reached.wait(lock, [&] { return passed; });
        }
    } firstWrites, secondWrites, firstEnded;
    MomentSession first(shared, held), second(shared, held);
    struct Gate final : SessionLog {
        SessionLog& inner;
        std::function<void(std::string_view)> before;
        Gate(SessionLog& i, std::function<void(std::string_view)> b) : inner(i), before(std::move(b)) {}
        void append(std::string_view line) override {
            before(line);
            inner.append(line);
        }
        void notice(std::string_view line) override { inner.notice(line); }
        void clear() override {}
        void setColour(LogColour) override {}
    };
    Gate firstGate(first.log, [&](std::string_view line) {
        if (line == "Bytes to program: 4096") firstWrites.count_down();
        if (line == "Almanac programming successful") secondWrites.wait();
    });
    bool secondBegun = false;
    Gate secondGate(second.log, [&](std::string_view line) {
        if (!std::exchange(secondBegun, true)) firstWrites.wait();  // the first writes first
        if (line == "Bytes to program: 4096") secondWrites.count_down();
        if (line == "GPS module reported programming ok") firstEnded.wait();
    });
    SessionContext firstContext{{first.port, first.s.clock, first.quit, firstGate, first.s.progress, first.s.selector, first.s.map}};
    SessionContext secondContext{{second.port, second.s.clock, second.quit, secondGate, second.s.progress, second.s.selector, second.s.map}};
    firstContext.writeHold = secondContext.writeHold = &shared;
    SessionRecord firstRecord, secondRecord;
    std::thread one([&] {
        firstRecord = runSession(firstContext, SessionGoal::reflash);
        firstEnded.count_down();
    });
    std::thread two([&] { secondRecord = runSession(secondContext, SessionGoal::reflash); });
    one.join();
    two.join();
    EXPECT_EQ(firstRecord.ending, Ending::confirmed);
    EXPECT_EQ(secondRecord.ending, Ending::confirmed);
    EXPECT_EQ(system.takes, 1);
    EXPECT_EQ(system.releases, 1);
    // Taken before the first's boot loader was entered; the first's "OK" came while the second
    // wrote, and the second's "OK" let go.
    EXPECT_FALSE(first.moments.heldAt("Nemerix GPS module with firmware 4.0.13_PROD detected"));
    EXPECT_TRUE(first.moments.heldAt("write entry"));
    EXPECT_TRUE(first.moments.heldAt("write almanac header"));
    EXPECT_TRUE(first.moments.heldAfter("GPS module reported programming ok"));
    EXPECT_TRUE(second.moments.heldAt("write almanac header"));
    EXPECT_TRUE(second.moments.heldAt("write EX"));
    EXPECT_FALSE(second.moments.heldAfter("GPS module reported programming ok"));
}

// The count itself: whichever order the writers come and go in, the system's hold is taken by
// the first and released by the last, and a release with no write open changes nothing.
TEST(SharedWriteHold, TakesForTheFirstWriterAndReleasesAfterTheLast) {
    struct Case {
        const char* steps;  // t: a writer begins, r: a writer ends
        int takes, releases;
        bool heldAtEnd;
    };
    const Case cases[] = {
        {"tr", 1, 1, false}, {"ttrr", 1, 1, false}, {"ttr", 1, 0, true},
        {"trtr", 2, 2, false}, {"rtr", 1, 1, false}, {"ttrrr", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        RecordingHold system;
        SharedWriteHold shared(system);
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 't') EXPECT_FALSE(shared.take());
            else shared.release();
        }
        EXPECT_EQ(system.takes, c.takes);
        EXPECT_EQ(system.releases, c.releases);
        EXPECT_EQ(system.held, c.heldAtEnd);
    }
}

}  // namespace
}  // namespace quillmate
