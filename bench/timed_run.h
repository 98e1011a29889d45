#pragma once
// A program run as a person runs it, timed: its wall time, its processor time, its status.
#include <chrono>

#include "processor_time.h"
#include "support/child_process.h"

namespace quillmate::bench {

struct TimedRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int status = -1;
};

// Reads the program's output to its end and collects how long it took, since start.
inline TimedRun finish(testing::ChildProcess& program, std::chrono::steady_clock::time_point start, int longestMs) {
    program.readAllLines(longestMs);
    TimedRun run;
    run.status = program.wait(longestMs);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = seconds(program.usage().ru_utime) + seconds(program.usage().ru_stime);
    return run;
}

}  // namespace quillmate::bench
