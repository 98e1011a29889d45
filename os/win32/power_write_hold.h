#pragma once
// Windows' part of the write hold: the thread execution state that keeps the system awake, and
// a power request that names the reason where the system has them. The state belongs to the
// thread that set it, so the hold keeps a thread of its own through the write: the session
// that ends the write may run on another thread than the one that began it.
#include <windows.h>

#include <memory>

#include "os/write_hold.h"

namespace quillmate {

// The system calls the hold makes, so a test can follow their order and their thread.
class PowerCalls {
public:
    virtual ~PowerCalls() = default;
    virtual EXECUTION_STATE setThreadExecutionState(EXECUTION_STATE state) { return SetThreadExecutionState(state); }
    virtual HANDLE powerCreateRequest(REASON_CONTEXT* reason) { return PowerCreateRequest(reason); }
    virtual BOOL powerSetRequest(HANDLE request) { return PowerSetRequest(request, PowerRequestSystemRequired); }
    virtual BOOL powerClearRequest(HANDLE request) { return PowerClearRequest(request, PowerRequestSystemRequired); }
    virtual void closeHandle(HANDLE handle) { CloseHandle(handle); }
};

// calls must outlive the hold.
std::unique_ptr<WriteHold> makePowerWriteHold(PowerCalls& calls);

}  // namespace quillmate
