// The console's close and log-off events under Wine: Windows ends a console program when its
// handler returns, so the handler must hold until the session has released its bridge.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "cli/host_services.h"
#include "cli/win32/console_control.h"
#include "session/session.h"
#include "support/recording_front_end.h"

namespace quillmate {
namespace {

// A log that tells another thread when the session reached a line, and keeps the last one.
struct StageLog final : SessionLog {
    std::atomic<bool> detecting{false};
    std::string last;
    void append(std::string_view line) override {
        last = line;
        if (line == "Detecting GPS module...") detecting = true;
    }
    void clear() override {}
    void setColour(LogColour) override {}
};

TEST(Win32ConsoleControl, ACloseOrLogOffReturnsOnlyOnceTheSessionReleasedItsBridge) {
    for (const DWORD event : {DWORD{CTRL_CLOSE_EVENT}, DWORD{CTRL_LOGOFF_EVENT}}) {
        auto quit = std::make_unique<cli::QuitRequest>();
        std::string problem;
        auto receiver = cli::startBuiltInReceiver(problem);
        ASSERT_TRUE(receiver) << problem;
        auto port = receiver->sessionPort();
        StageLog log;
        testing::RecordingProgress progress;
        FixedPortSelector selector(receiver->target());
        testing::TableDeviceMap map;
        SteadyClock clock;
        SessionContext context{SessionServices{*port, clock, *quit, log, progress, selector, map}};

        std::atomic<bool> sessionEnded{false};
        SessionRecord record;
        std::thread session([&] {
            record = runSession(context);
            sessionEnded = true;
        });
        while (!log.detecting && !sessionEnded) Sleep(5);
        std::atomic<bool> returnedBeforeTheEnd{false};
        std::thread handler([&] {
            cli::onConsoleControl(event);
            returnedBeforeTheEnd = !sessionEnded;
        });
        session.join();
        quit.reset();  // the program winds down: what the handler waits for
        handler.join();

        EXPECT_FALSE(returnedBeforeTheEnd) << "event " << event;
        EXPECT_TRUE(record.interrupted) << "event " << event;
        EXPECT_TRUE(record.passThroughEntered) << "event " << event;
        EXPECT_EQ(log.last, "Done.") << "the bridge's release ran, event " << event;
    }
}

// A closing sentence's command names the port as cmd.exe reads it back: a COM name as it is,
// a device path in double quotes.
TEST(Win32Shell, ACommandNamesThePortAsCmdReadsItBack) {
    for (const auto& [word, said] : {std::pair<const char*, const char*>{"COM5", "COM5"},
                                     {"rfc2217://[::1]:3377", "rfc2217://[::1]:3377"},
                                     {"\\\\.\\COM12", "\"\\\\.\\COM12\""},
                                     {"C:\\ports\\my port", "\"C:\\ports\\my port\""}})
        EXPECT_EQ(cli::shellWord(word), said) << word;
}

}  // namespace
}  // namespace quillmate
