#include <sys/stat.h>

#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "link/discovery/local_simulated_ports.h"
#include "link/discovery/com_port_table.h"
#include "link/discovery/linux/open_files.h"
#include "link/discovery/linux/tty_devices.h"
#include "link/discovery/simulated_ports.h"
#include "link/discovery/simulated_receiver_scan.h"

namespace quillmate {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPtySlaveDirectory = "/dev/pts/";
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string resolved(const std::string& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    return error ? fs::path(path).lexically_normal().string() : real.string();
}

// Whether path leads, now, to a pseudo-terminal's slave: by where it resolves to and by the
// device it is. Asked again at every use, since a symlink may point elsewhere by then.
bool isPseudoTerminalNow(const std::string& path) {
    const std::string device = resolved(path);
    struct stat status {};
    return device.starts_with(kPtySlaveDirectory) && ::stat(device.c_str(), &status) == 0 && isPseudoTerminalSlave(status);
}

bool runsSimulator(const fs::path& process) {
    std::error_code error;
    std::string program = fs::read_symlink(process / "exe", error).string();
    if (error) return false;
    if (program.ends_with(kDeletedSuffix)) program.resize(program.size() - kDeletedSuffix.size());
    return fs::path(program).filename() == kSimulatorProgramName;
}

}  // namespace

bool playedBySimulator(const std::string& devicePath, const fs::path& procRoot) {
    const std::string device = resolved(devicePath);
    if (!device.starts_with(kPtySlaveDirectory)) return false;
    const auto index = ptySlaveIndexOf(device);
    if (!index) return false;
    bool held = false;
    bool othersHold = false;
    forEachOpenFile(procRoot, [&](const OpenFile& file) {
        if (ptyMasterIndexOf(file) != *index) return true;
        // Held by quillmate-sim, or by a relay or anything else.
        (runsSimulator(file.process) ? held : othersHold) = true;
        return !othersHold;
    });
    return held && !othersHold;
}

char simulatedPortsSeparator() { return ':'; }

std::string declaredPortName(const std::string& entryOrDevice) { return resolved(entryOrDevice); }

std::string localEntryProblem(const std::string& entry) {
    if (isPseudoTerminalNow(entry)) return {};
    return std::string(kSimulatedPortsVariable) + " names " + entry +
           ", which is not a pseudo-terminal: only a simulated receiver may be declared";
}

// Whatever was declared, only a pseudo-terminal can be a simulated receiver: a declared
// symlink may lead to a receiver plugged in since the start.
bool mayBeSimulatedReceiverNow(const std::string& devicePath) { return isPseudoTerminalNow(devicePath); }

std::optional<int> declaredComPresent(const std::string& entry) {
    if (!isPseudoTerminalNow(entry)) return std::nullopt;  // a device plugged in since is not declared
    return comNumberOfDevice(resolved(entry));
}

// The pseudo-terminals there are now, by name.
static std::string terminalsNow() {
    std::string names;
    std::error_code error;
    for (fs::directory_iterator entry(kPtySlaveDirectory, error), end; !error && entry != end; entry.increment(error))
        names += entry->path().filename().string() + " ";
    return names;
}

static std::vector<int> simulatedReceiversPresent(const fs::path& procRoot) {
    // One pass over the open files: which pseudo-terminals quillmate-sim holds, and which
    // anything else holds too.
    std::map<int, bool> heldOnlyBySimulator;
    forEachOpenFile(procRoot, [&](const OpenFile& file) {
        const auto index = ptyMasterIndexOf(file);
        if (!index) return true;
        const bool simulator = runsSimulator(file.process);
        const auto [at, isNew] = heldOnlyBySimulator.try_emplace(*index, simulator);
        if (!isNew) at->second = at->second && simulator;
        return true;
    });
    std::vector<int> coms;
    for (const auto& [index, onlySimulator] : heldOnlyBySimulator) {
        const auto com = comNumberOfDevice(std::string(kPtySlaveDirectory) + std::to_string(index));
        if (onlySimulator && com) coms.push_back(*com);
    }
    addDeclaredComsPresent(coms);
    return coms;
}

std::vector<int> SimulatedReceiverScan::present() {
    std::string terminals = terminalsNow();
    if (!looked_ || terminals != lastTerminals_) {
        lastPresent_ = simulatedReceiversPresent(procRoot_);
        lastTerminals_ = std::move(terminals);
        looked_ = true;
    }
    return lastPresent_;
}

}  // namespace quillmate
