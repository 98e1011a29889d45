#include "link/session_context.h"

#include <string>

namespace quillmate {
namespace {

// Frames carry 8 bytes around every 256 of image, and the boot loader takes a moment to
// write each block: about a tenth more than the image's own line time, plus the exit.
constexpr double kWriteOverhead = 1.1;
constexpr std::uint64_t kExitSeconds = 1;

}  // namespace

void SessionContext::startSession() {
    quitRequested = false;
    quitSeen = QuitLevel::none;
    interrupted = false;
    forcedStop = false;
    writePhase = false;
    stopAfterWrite = false;
    applicationWriteBegun = false;
    stopLogged = false;
    rateMoveDepth = 0;
}

bool SessionContext::pumpEvents() {
    if (const std::string notice = port.takeNotice(); !notice.empty()) log.notice(notice);
    const QuitLevel level = events.pumpEvents();
    if (level <= quitSeen || quitRequested) return quitRequested;
    quitSeen = level;
    interrupted = true;
    port.annotate(std::string(level == QuitLevel::force ? "the user insists on stopping" : "the user asked to stop") +
                  (writePhase ? " during the firmware's write" : ""));
    if (!writePhase) {
        quitRequested = true;
    } else if (level == QuitLevel::force) {
        // The user insists: nothing more goes out, not even what is already queued.
        forcedStop = true;
        quitRequested = true;
        port.discardOutput();
    } else if (!stopAfterWrite) {
        stopAfterWrite = true;
        // While only the almanac is written, whether a cut module still starts is not known.
        log.notice("Stopping once the new firmware is written (about " + std::to_string(writeSecondsLeft()) +
                   (applicationWriteBegun ? " s): stopping earlier would leave the module without working firmware."
                                          : " s): stopping earlier could leave the module unable to start.") +
                   " Quit again to stop at once.");
    }
    return quitRequested;
}

void SessionContext::beginWritePhase() {
    writePhase = true;
    stopAfterWrite = false;
}

void SessionContext::endWritePhase() {
    writePhase = false;
    if (stopAfterWrite) quitRequested = true;
}

std::uint64_t SessionContext::writeSecondsLeft() const {
    if (writeRate == 0) return kExitSeconds;
    const double lineSeconds = static_cast<double>(writeBytesLeft * SerialPort::kBitsPerByte) / writeRate * kWriteOverhead;
    return static_cast<std::uint64_t>(lineSeconds + 0.999) + kExitSeconds;
}

}  // namespace quillmate
