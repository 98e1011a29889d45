/*
 * Takes milliseconds from the monotonic clock, so changing the system's time does not disturb a
 * running time-out.
 */
#include "link/port/clock.h"

#include <chrono>

namespace quillmate {

std::uint32_t SteadyClock::tickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace quillmate
