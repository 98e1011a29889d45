#pragma once
// A time-out counted on the session's clock from the moment it is made; right across the
// 32-bit wrap of the clock's milliseconds.
#include <cstdint>

#include "link/port/clock.h"

namespace quillmate {

class Deadline {
public:
    Deadline(Clock& clock, std::uint32_t timeoutMs) : clock_(clock), start_(clock.tickCount()), timeout_(timeoutMs) {}
    std::uint32_t elapsed() const { return clock_.tickCount() - start_; }
    bool passed() const { return elapsed() > timeout_; }
    std::uint32_t remaining() const { return passed() ? 0 : timeout_ - elapsed(); }

private:
    Clock& clock_;
    std::uint32_t start_;
    std::uint32_t timeout_;
};

}  // namespace quillmate
