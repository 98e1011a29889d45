/*
 * Keeps the system awake from a thread that lives from a successful take() until release(). take()
 * starts the thread and blocks on a promise until it reports a failure text or nothing; release()
 * sets a flag under the mutex, wakes the thread and joins it, and the thread undoes its own
 * requests before ending. The mutex guards the flag, not the thread object, so take() and
 * release() must not overlap.
 */
#include "os/win32/power_write_hold.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "os/win32/win32_text.h"

namespace quillmate {
namespace {

class PowerWriteHold final : public WriteHold {
public:
    explicit PowerWriteHold(PowerCalls& calls) : calls_(calls) {}
    ~PowerWriteHold() override { release(); }

    std::optional<std::string> take() override {
        // Ends any earlier hold first: assigning over a joinable std::thread would terminate the
        // program.
        release();
        std::promise<std::optional<std::string>> taken;
        std::future<std::optional<std::string>> result = taken.get_future();
        released_ = false;
        holder_ = std::thread([this, promise = std::move(taken)]() mutable { hold(promise); });
        std::optional<std::string> whyNot = result.get();
        // hold() returns right after reporting a failure, so this join is short and leaves a later
        // release() nothing to do.
        if (whyNot) holder_.join();
        return whyNot;
    }

    void release() override {
        if (!holder_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_one();
        holder_.join();
    }

private:
    // The holder thread: sets the state, asks for the power request, and waits for the release.
    void hold(std::promise<std::optional<std::string>>& taken) {
        if (calls_.setThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
            taken.set_value("SetThreadExecutionState failed with error " + std::to_string(GetLastError()));
            return;
        }
        // Names the reason in powercfg /requests; Wine has none (ERROR_CALL_NOT_IMPLEMENTED),
        // and the execution state alone holds the system awake there.
        std::wstring why = wideText(kWriteHoldWhy);
        REASON_CONTEXT reason{};
        reason.Version = POWER_REQUEST_CONTEXT_VERSION;
        reason.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
        reason.Reason.SimpleReasonString = why.data();
        HANDLE request = calls_.powerCreateRequest(&reason);
        // A request that cannot be set is closed and marked invalid, so the cleanup below skips
        // it; the take still succeeds on the execution state alone.
        if (request != INVALID_HANDLE_VALUE && request != nullptr && !calls_.powerSetRequest(request)) {
            calls_.closeHandle(request);
            request = INVALID_HANDLE_VALUE;
        }
        taken.set_value(std::nullopt);
        {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wakeups and a release() that comes before the wait
            // begins.
            wake_.wait(lock, [this] { return released_; });
        }
        if (request != INVALID_HANDLE_VALUE && request != nullptr) {
            calls_.powerClearRequest(request);
            calls_.closeHandle(request);
        }
        calls_.setThreadExecutionState(ES_CONTINUOUS);
    }

    PowerCalls& calls_;
    std::thread holder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
};

class SystemPowerWriteHold final : public WriteHold {
public:
    std::optional<std::string> take() override { return hold_->take(); }
    void release() override { hold_->release(); }

private:
    // Declared before hold_, which keeps a reference to it: members are destroyed in reverse
    // order, so the hold ends first.
    PowerCalls calls_;
    std::unique_ptr<WriteHold> hold_ = makePowerWriteHold(calls_);
};

}  // namespace

std::unique_ptr<WriteHold> makePowerWriteHold(PowerCalls& calls) { return std::make_unique<PowerWriteHold>(calls); }

std::unique_ptr<WriteHold> makeSystemWriteHold() { return std::make_unique<SystemPowerWriteHold>(); }

}  // namespace quillmate
