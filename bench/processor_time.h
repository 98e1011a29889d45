#pragma once
// Processor time (user and system) as getrusage reports it, in seconds.
#include <sys/resource.h>

namespace quillmate::bench {

inline double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// who: RUSAGE_SELF for this process, RUSAGE_THREAD for the calling thread.
inline double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace quillmate::bench
