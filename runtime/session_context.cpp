#include "runtime/session_context.h"

#include <string>

namespace quillmate {
namespace {

// Frames carry 8 bytes around every 256 of image, and the boot loader takes a moment to
// write each block: about a tenth more than the image's own line time, plus the exit.
constexpr double kWriteOverhead = 1.1;
constexpr std::uint64_t kExitSeconds = 1;

}  // namespace

void SessionContext::startSession() {
    quit.sessionStarts();
    line.startSession();
}

bool SessionContext::pumpEvents() {
    if (const std::string notice = port.takeNotice(); !notice.empty()) log.notice(notice);
    return quit.apply(events.pumpEvents(), port, log);
}

void SessionContext::takeWriteHold() {
    if (!writeHold || writeHeld_) return;
    writeHeld_ = true;
    if (const auto whyNot = writeHold->take())
        log.notice("The computer is not kept awake during the write (" + *whyNot +
                   "): keep it awake and on power for about " + std::to_string(quit.writeSecondsLeft()) + " s.");
}

void SessionContext::releaseWriteHold() {
    if (!writeHeld_) return;
    writeHeld_ = false;
    writeHold->release();
}

void QuitRule::sessionStarts() {
    running_ = true;
    requested_ = false;
    seen_ = QuitLevel::none;
    interrupted_ = false;
    forcedStop_ = false;
    writePhase_ = false;
    stopAfterWrite_ = false;
    applicationWriteBegun_ = false;
    stopLogged_ = false;
}

bool QuitRule::apply(QuitLevel level, SerialPort& port, SessionLog& log) {
    if (level <= seen_ || requested_) return requested_;
    seen_ = level;
    interrupted_ = true;
    port.annotate(std::string(level == QuitLevel::force ? "the user insists on stopping" : "the user asked to stop") +
                  (writePhase_ ? " during the firmware's write" : ""));
    if (!writePhase_) {
        requested_ = true;
    } else if (level == QuitLevel::force) {
        // The user insists: nothing more goes out, not even what is already queued.
        forcedStop_ = true;
        requested_ = true;
        port.discardOutput();
    } else if (!stopAfterWrite_) {
        stopAfterWrite_ = true;
        // While only the almanac is written, whether a cut module still starts is not known.
        log.notice("Stopping once the new firmware is written (about " + std::to_string(writeSecondsLeft()) +
                   (applicationWriteBegun_ ? " s): stopping earlier would leave the module without working firmware."
                                           : " s): stopping earlier could leave the module unable to start.") +
                   " Quit again to stop at once.");
    }
    return requested_;
}

bool QuitRule::sayStoppedOnce() {
    if (stopLogged_) return false;
    stopLogged_ = true;
    return true;
}

void QuitRule::writeBegins(std::uint64_t bytes, unsigned rate) {
    writeBytesLeft_ = bytes;
    writeRate_ = rate;
}

void QuitRule::beginWritePhase() {
    writePhase_ = true;
    stopAfterWrite_ = false;
}

void QuitRule::endWritePhase() {
    writePhase_ = false;
    if (stopAfterWrite_) requested_ = true;
}

std::uint64_t QuitRule::writeSecondsLeft() const {
    if (writeRate_ == 0) return kExitSeconds;
    const double lineSeconds = static_cast<double>(writeBytesLeft_ * SerialPort::kBitsPerByte) / writeRate_ * kWriteOverhead;
    return static_cast<std::uint64_t>(lineSeconds + 0.999) + kExitSeconds;
}

}  // namespace quillmate
