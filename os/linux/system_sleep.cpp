/*
 * Passes nanosleep whole seconds and the rest apart, as tv_nsec must stay below one second: 1.5 s
 * becomes 1 and 500,000,000.
 */
#include "os/system_sleep.h"

#include <time.h>

namespace quillmate {

void sleepFor(std::chrono::nanoseconds duration) {
    if (duration <= std::chrono::nanoseconds::zero()) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec length{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
    nanosleep(&length, nullptr);
}

}  // namespace quillmate
