#pragma once
// The simulated receivers present on this machine, as the many-receiver modes (--all, the
// watch) take them besides the USB ones.
#include <filesystem>
#include <string>
#include <vector>

namespace quillmate {

// The COM numbers of the simulated receivers present: pseudo-terminals played by
// quillmate-sim alone and present ports declared in QUILLMATE_SIMULATED_PORTS (what a watch
// takes for receivers besides the USB ones). Looking costs a pass over every process's open
// files, so it is done again only when the system's pseudo-terminals changed.
class SimulatedReceiverScan {
public:
    // procRoot is /proc, a fake tree in tests.
    explicit SimulatedReceiverScan(std::filesystem::path procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
    std::vector<int> present();

private:
    std::filesystem::path procRoot_;
    std::string lastTerminals_;
    std::vector<int> lastPresent_;
    bool looked_ = false;
};

}  // namespace quillmate
