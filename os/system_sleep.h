#pragma once
// The system's own sleep, for waits that sleep blind (the paced receiver's). A duration of
// zero or less returns at once on every platform: a wait that computes what remains can come
// out negative once real time has run past its end, and Windows' Sleep reads a negative
// count as INFINITE or as some 49 days.
#include <chrono>

namespace quillmate {

// Sleeps at least the duration, rounded up to the system's unit (a millisecond on Windows);
// nothing when it is zero or negative. A signal may end it early.
void sleepFor(std::chrono::nanoseconds duration);

}  // namespace quillmate
