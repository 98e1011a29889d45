#pragma once
// The GPS module: NMEA sentences while its firmware runs (status, position, restart, rate
// and factory reset) and the way into its boot loader.
#include <cstdint>
#include <string>

#include "sim/boot_loader_model.h"
#include "sim/device_line.h"

namespace quillmate::sim {

class ModuleModel {
public:
    // firmwareWorks false: powered up with half-written firmware, it answers nothing.
    ModuleModel(DeviceLine& line, unsigned rate, bool firmwareWorks = true);

    unsigned rate() const { return rate_; }
    // False while the module moves to a new rate: it hears only noise then.
    bool listening() const { return !switching_; }
    void receive(std::uint8_t byte);
    void lineNoise();
    bool inBootLoader() const { return inBootLoader_; }
    bool restartedAfterFlash() const { return restartedAfterFlash_; }
    // Whether a power cycle now would start working firmware.
    bool firmwareWhole() const { return firmwareWorks_ && bootLoader_.firmwareWhole(); }

private:
    void handleSentence(const std::string& sentence);
    void sendStatus(const std::string& versionText);
    void startPositionSentences(Nanos firstAfter);
    void stopPositionSentences() { ++positionGeneration_; }
    void sendPositionSentence(unsigned generation);
    void enterBootLoader();

    DeviceLine& line_;
    BootLoaderModel bootLoader_;
    unsigned rate_;
    bool firmwareWorks_;
    bool inBootLoader_ = false;
    bool switching_ = false;
    bool restartedAfterFlash_ = false;
    std::string lineBuffer_;
    int dots_ = 0;
    bool entryN_ = false;
    unsigned positionGeneration_ = 0;
    unsigned fixNumber_ = 0;
};

// "*hh": the NMEA checksum of the characters between "$" and "*".
std::string nmeaSentence(const std::string& body);

}  // namespace quillmate::sim
