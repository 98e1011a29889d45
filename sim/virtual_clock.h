#pragma once
// Time that moves only when the program waits: a whole session of device time passes in
// milliseconds of real time, and every run is the same.
#include <cstdint>

#include "link/port/clock.h"

namespace quillmate::sim {

using Nanos = std::int64_t;
inline constexpr Nanos kNanosPerMs = 1'000'000;

class VirtualClock final : public Clock {
public:
    std::uint32_t tickCount() override { return static_cast<std::uint32_t>(now_ / kNanosPerMs); }
    Nanos now() const { return now_; }
    void advanceTo(Nanos t) {
        if (t > now_) now_ = t;
    }
    void advanceBy(Nanos d) { advanceTo(now_ + d); }

private:
    Nanos now_ = 0;
};

}  // namespace quillmate::sim
