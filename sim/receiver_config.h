#pragma once
// What the simulated receiver is and how it misbehaves. Every fault is a field here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "images/module_firmware_table.h"
#include "bridge/bridge_version.h"
#include "sim/virtual_clock.h"

namespace quillmate::sim {

inline constexpr Nanos ms(std::int64_t n) { return n * kNanosPerMs; }

// What a module running firmware reports as its version: the text its image's tag carries
// (after "NMXV"), ending in the firmware's version.
inline std::string moduleVersionText(const ModuleFirmware& firmware) {
    std::string_view tag = firmware.application->tagText.substr(4);
    return std::string(tag.substr(0, tag.rfind(' ') + 1)) + std::string(firmware.version);
}

enum class RequestPattern {
    ascending,     // each request starts where the previous one ended
    repeatOnce,    // request number faultAtRequest is asked for a second time
    beyondImage,   // request number faultAtRequest reaches past the image's end
    lastBelowFirst // request number faultAtRequest has its last address two below its first
};

struct ReceiverConfig {
    // The bridge microcontroller.
    bool bridgePresent = true;
    unsigned bridgeRate = 9600;  // the rate it takes commands at; 4800: a bridge found only at 4800
    // The record &B returns (its layout: bridge/bridge_version.h): firmware 2.9 by default.
    BridgeVersionRecord versionRecord = {9, 2, 0, 0x50, 0x57, 0x52, 0x4E, 0x01, 0x02, 0x03,
                                                  0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x00};
    // Whether it behaves as a legacy bridge (no rate command, no release): said by the
    // scenario, not read from the record, so that the program's own reading of the record is
    // what the simulator checks.
    bool legacyBridge = false;
    bool nonHexVersionReply = false;  // the version reply starts "0G"
    bool answerVersion = true;        // false: &B goes unanswered
    int versionReplyCharacters = 36;  // fewer: the first version reply is cut short
    std::uint8_t probeAnswer = 0;     // the byte &A is answered with; not 0 is no answer
    // A legacy bridge answers the version re-read after a rate move cut to this many
    // characters (36: whole), and with byte 0 changed when rereadDiffers is set.
    int rereadCharacters = 36;
    bool rereadDiffers = false;
    // A legacy bridge answers the version re-read after a rate move with this byte 17.
    std::uint8_t legacyRereadByte17 = 0;

    // The GPS module behind it.
    bool moduleSilent = false;  // never answers anything
    std::string versionText = moduleVersionText(kModuleFirmware[0]);
    std::string versionTextAfterReset;  // empty: the same text
    bool positionSentences = true;     // $GPGGA once a second while running
    bool answerBootEntry = true;       // "RX"
    int stallAfterRequests = -1;       // stop asking after this many block requests (-1: never)
    std::vector<std::uint32_t> requestSizes = {4096};  // cycled; clipped at the image's end
    RequestPattern requestPattern = RequestPattern::ascending;
    int faultAtRequest = 2;            // which request (0-based) the pattern's fault hits
    bool answerCompletion = true;      // "PC" and nine bytes after an image
    bool answerExit = true;            // "OK" after "EX"
    bool positionAfterFlash = true;    // $GPGGA after the restart that follows "EX"
    bool statusAfterReset = true;      // status sentence after the factory reset
    std::optional<Nanos> unplugAt;     // the receiver vanishes at this moment
    int noiseBeforeReplies = 0;        // bytes of line noise ahead of each module reply
    std::optional<Nanos> chatterEvery; // something on the line sends a byte this often, for ever
    bool doubledLeadByte = false;      // each module reply starts with its first byte twice ("$$PNM", "BBR")
    bool portHeldElsewhere = false;    // the in-process port refuses to open
    bool pretendRealHardware = false;  // a port that does not count as a simulated receiver

    // Timing. A byte takes 10 bit times at the rate of its line when pacing is on.
    bool pacing = true;
    // Bytes the device on the host's side holds once written; no flush recalls them.
    std::size_t deviceHeldBytes = 4096;
    Nanos bridgeAnswerDelay = ms(2);
    // A device moves to a new rate this long after the command that asks for it and hears
    // only noise meanwhile.
    Nanos bridgeRateLatency = ms(20);
    Nanos moduleRateLatency = ms(50);
    Nanos statusDelay = ms(400);        // restart to status sentence
    Nanos bootAnswerDelay = ms(1);      // "RX", "BR", "PC", "OK"
    Nanos flashWritePerBlock = ms(8);   // after the last byte of a request, before the next
    Nanos restartAfterExit = ms(500);   // "OK" to the first position sentence, at 9600
    Nanos positionInterval = ms(1000);
};

}  // namespace quillmate::sim
