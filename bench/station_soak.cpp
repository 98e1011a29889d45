// A station that runs all day: quillmate-cli --watch through a few hundred unpaced plug-ins
// and unplugs (waves of ten: six that end green, three that fail, one pulled out mid-write),
// with the watching process's descriptors, threads and memory after the first ten sessions
// and at the end. Goal: every session reported once; descriptors and threads the same,
// memory within 1 MB. `quillmate_bench_station_soak [WAVES]` (default 30: 300 plug-ins).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/station_soak.h"

int main(int argc, char** argv) {
    using namespace quillmate::testing;
    const int waves = argc > 1 ? std::atoi(argv[1]) : 30;
    if (waves < 1) {
        std::fprintf(stderr, "usage: quillmate_bench_station_soak [WAVES]\n");
        return 2;
    }
    const auto report = std::filesystem::temp_directory_path() / ("quillmate-soak-" + std::to_string(getpid()) + ".jsonl");
    const SoakResult soak = runStationSoak(waves, report);
    if (!soak.failure.empty()) std::printf("station soak stopped early: %s\n", soak.failure.c_str());
    std::printf("station soak: %d plug-ins in %.0f s, %d sessions reported (%s), %d green of %d expected, %d pulled mid-write\n",
                soak.plugIns, soak.seconds, soak.reported, soak.eachReportedOnce ? "each once" : "NOT each once", soak.green,
                soak.expectedGreen, soak.pulled);
    const auto row = [](const char* when, const ProcessFigures& f) {
        std::printf("  %-28s %3d descriptors, %2d threads, %6ld kB resident\n", when, f.descriptors, f.threads, f.residentKb);
    };
    row(("after the first " + std::to_string(soak.firstWaveSessions) + " sessions:").c_str(), soak.afterFirstWave);
    row(("at the end (" + std::to_string(soak.reported) + " sessions):").c_str(), soak.atEnd);
    const bool held = soak.failure.empty() && soak.eachReportedOnce && soak.reported == soak.plugIns &&
                      soak.atEnd.descriptors == soak.afterFirstWave.descriptors && soak.atEnd.threads == soak.afterFirstWave.threads &&
                      soak.atEnd.residentKb <= soak.afterFirstWave.residentKb + 1024;
    return held ? 0 : 1;
}
