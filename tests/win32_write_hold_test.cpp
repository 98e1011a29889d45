// The write hold on Windows under Wine: its calls, their order and their thread, through the
// power calls' seam; the real calls' results here; and the command line's own answer to a
// log-off, refused exactly while the firmware is written.
#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/host_services.h"
#include "cli/win32/end_of_session_guard.h"
#include "os/win32/power_write_hold.h"

namespace quillmate {
namespace {

// Records each call with the thread it came from; the power request succeeds or fails as told.
struct RecordingPowerCalls final : PowerCalls {
    bool requestsExist = true;  // false: PowerCreateRequest fails as under Wine
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<DWORD> threads;
    void note(std::string call) {
        const std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        threads.push_back(GetCurrentThreadId());
    }
    EXECUTION_STATE setThreadExecutionState(EXECUTION_STATE state) override {
        note(state == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) ? "awake" : state == ES_CONTINUOUS ? "as before" : "other state");
        return ES_CONTINUOUS;
    }
    HANDLE powerCreateRequest(REASON_CONTEXT* reason) override {
        note(std::string("create ") + (reason->Reason.SimpleReasonString == std::wstring(L"Writing the GPS module's firmware")
                                           ? "with the reason"
                                           : "without the reason"));
        if (!requestsExist) SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return requestsExist ? reinterpret_cast<HANDLE>(0x1234) : INVALID_HANDLE_VALUE;
    }
    BOOL powerSetRequest(HANDLE) override { return note("set request"), TRUE; }
    BOOL powerClearRequest(HANDLE) override { return note("clear request"), TRUE; }
    void closeHandle(HANDLE) override { note("close"); }
};

// Taken on one thread and released on another, as a station's sessions do: every call comes
// from the hold's own thread, which lives through the write.
TEST(Win32WriteHold, SetsAndResetsTheStateFromOneThreadThatLivesThroughTheWrite) {
    struct Case {
        bool requestsExist;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, {"awake", "create with the reason", "set request", "clear request", "close", "as before"}},
        {false, {"awake", "create with the reason", "as before"}},  // Wine: the state alone
    };
    for (const Case& c : cases) {
        RecordingPowerCalls calls;
        calls.requestsExist = c.requestsExist;
        const auto hold = makePowerWriteHold(calls);
        DWORD taker = 0, releaser = 0;
        std::thread([&] {
            taker = GetCurrentThreadId();
            EXPECT_FALSE(hold->take());
        }).join();
        {
            const std::lock_guard lock(calls.mutex);
            EXPECT_EQ(calls.calls.size(), c.calls.size() - (c.requestsExist ? 3 : 1)) << "taken, not yet released";
        }
        std::thread([&] {
            releaser = GetCurrentThreadId();
            hold->release();
        }).join();
        EXPECT_EQ(calls.calls, c.calls);
        ASSERT_FALSE(calls.threads.empty());
        for (const DWORD thread : calls.threads) EXPECT_EQ(thread, calls.threads.front());
        EXPECT_NE(calls.threads.front(), taker);
        EXPECT_NE(calls.threads.front(), releaser);
    }
}

// The real calls here: the execution state is set and reset; the power request is taken only
// where it exists (Wine has none: error 120).
TEST(Win32WriteHold, TheRealCallsHoldTheSystemAwake) {
    struct Forwarding final : PowerCalls {
        EXECUTION_STATE awake = 0, after = 0;
        DWORD createError = 0;
        bool requested = false;
        EXECUTION_STATE setThreadExecutionState(EXECUTION_STATE state) override {
            const EXECUTION_STATE before = PowerCalls::setThreadExecutionState(state);
            (state & ES_SYSTEM_REQUIRED ? awake : after) = before;
            return before;
        }
        HANDLE powerCreateRequest(REASON_CONTEXT* reason) override {
            const HANDLE request = PowerCalls::powerCreateRequest(reason);
            if (request == INVALID_HANDLE_VALUE) createError = GetLastError();
            requested = request != INVALID_HANDLE_VALUE;
            return request;
        }
    } calls;
    const auto hold = makePowerWriteHold(calls);
    EXPECT_FALSE(hold->take());
    hold->release();
    EXPECT_NE(calls.awake, 0u) << "SetThreadExecutionState returns the state before it, 0 on failure";
    EXPECT_EQ(calls.after & ES_SYSTEM_REQUIRED, static_cast<EXECUTION_STATE>(ES_SYSTEM_REQUIRED)) << "the write's state, reset";
    if (!calls.requested) {
        EXPECT_EQ(calls.createError, static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    }
}

// quillmate-cli's hidden window: a log-off is refused while the firmware is written, let
// through before and after.
TEST(Win32WriteHold, TheCommandLineRefusesALogOffExactlyDuringTheWrite) {
    const auto hold = cli::makeWriteHold();
    const HWND guard = FindWindowW(cli::EndOfSessionGuard::kWindowClass, nullptr);
    ASSERT_NE(guard, nullptr) << "the command line's hidden window";
    EXPECT_FALSE(IsWindowVisible(guard));
    const auto endSession = [&] { return SendMessageW(guard, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF); };
    EXPECT_EQ(endSession(), TRUE);
    EXPECT_FALSE(hold->take());
    EXPECT_EQ(endSession(), FALSE);
    hold->release();
    EXPECT_EQ(endSession(), TRUE);
}

}  // namespace
}  // namespace quillmate
