#include <algorithm>

#include "session/session.h"

namespace quillmate {
namespace {

constexpr std::string_view kUnreachable =
    "the module is left without working firmware, and this program cannot reach a module in that state: neither "
    "running again nor re-plugging the receiver brings it back.";

// Only the almanac was being written: the module's firmware itself was not touched, yet
// whether the module still starts after a cut write is not known. Which step tells is the
// front end's: a command naming the session's receiver, the window's Start on its port, or at
// a station the re-plug itself.
std::string mayStillStart(const NextSteps& steps) {
    const std::string known = "before the new firmware itself: the module may still start. ";
    constexpr std::string_view kOtherwise = ", and if not, this program cannot bring it back.";
    switch (steps.where) {
    case NextSteps::Where::window:
        return known + "Re-plug the receiver and press Start with " + steps.receiver +
               " selected: if the module answers, Start re-flashes it" + std::string(kOtherwise);
    case NextSteps::Where::station:
        return known + "Re-plug the receiver: the station re-flashes it if the module answers" + std::string(kOtherwise);
    case NextSteps::Where::commandLine: break;
    }
    return known + "Re-plug the receiver and identify it (quillmate-cli --identify " + steps.receiver +
           "); if the module answers, run again to re-flash it" + std::string(kOtherwise);
}

// A dropped connection to the machine that serves the port says nothing about the receiver:
// it is still plugged in there, and its bridge may be passing through to the module.
constexpr std::string_view kConnectionLost = "The connection to the machine that serves the receiver was lost";

std::string connectionLostSentence(const SessionRecord& record) {
    return std::string(kConnectionLost) + ": the receiver is still plugged in there" +
           (record.passThroughEntered ? ", its bridge passing through to the module" : "") +
           "; re-plug it at that machine, then run again.";
}

// How long the next run's whole write takes, as the user will wait it.
std::string writeLength(std::uint64_t seconds) {
    if (seconds >= 90) return "about " + std::to_string((seconds + 30) / 60) + " minutes";
    return "about " + std::to_string(std::max<std::uint64_t>(seconds, 1)) + " s";
}

// Where the old firmware is whole but the module is not as a session finds it (at the
// programming rate, in its boot loader), only a power cycle brings it back.
bool moduleNeedsPowerCycle(const SessionRecord& record) {
    return record.module == ModuleState::atProgrammingRate || record.module == ModuleState::inBootLoader;
}

std::string sentenceFor(const SessionRecord& record, const NextSteps& steps) {
    if (record.ending == Ending::confirmed)
        return "Re-flash confirmed: the module runs the new firmware and was reset; the receiver can be unplugged.";
    const bool connectionLost = record.receiverGone && record.overNetwork;
    if (record.module == ModuleState::writingAlmanac) {
        if (record.forcedStop) return "Stopped while the almanac was being written, " + mayStillStart(steps);
        if (connectionLost)
            return std::string(kConnectionLost) + " while the almanac was being written, " + mayStillStart(steps) +
                   " Re-plug it at the machine that serves it.";
        if (record.receiverGone)
            return "The receiver went away while the almanac was being written, " + mayStillStart(steps);
        return "Re-flashing failed while the almanac was being written, " + mayStillStart(steps);
    }
    if (record.module == ModuleState::writingApplication) {
        if (record.forcedStop) return "Stopped while the new firmware was being written: " + std::string(kUnreachable);
        if (connectionLost)
            return std::string(kConnectionLost) + " while the new firmware was being written: " + std::string(kUnreachable);
        if (record.receiverGone)
            return "The receiver went away while the new firmware was being written: " + std::string(kUnreachable);
        return "Re-flashing failed part-way: " + std::string(kUnreachable);
    }
    if (record.module == ModuleState::imagesWritten)
        return "The new firmware was written but the boot loader did not confirm the end of programming: re-plug the "
               "receiver, then run again to check it.";
    if (record.module == ModuleState::written && (record.interrupted || record.receiverGone)) {
        if (connectionLost)
            return std::string(kConnectionLost) +
                   " after the new firmware was written: re-plug the receiver at that machine, then run again to check "
                   "it.";
        if (record.receiverGone)
            return "The receiver went away after the new firmware was written: plug it in again and run again to check "
                   "it.";
        // The module now reports the version it was flashed with, so the next run writes the
        // whole image set again.
        return "Stopped by the user once the new firmware was written: the module runs it, but its restart and factory "
               "reset were not checked; run again to finish: the next run writes the whole firmware again (" +
               writeLength(record.writeSeconds) + ").";
    }
    if (connectionLost) return connectionLostSentence(record);
    if (record.receiverGone) return "The receiver went away: plug it in again and run again.";
    if (record.interrupted) {
        if (moduleNeedsPowerCycle(record))
            return "Interrupted by the user: the module kept its firmware but was left in programming mode; re-plug "
                   "the receiver, then run again.";
        if (!record.passThroughEntered) return "Interrupted by the user: nothing was written; run again.";
        return record.legacyBridge ? "Interrupted by the user: the module kept its firmware."
                                   : "Interrupted by the user: the bridge was released and the module kept its "
                                     "firmware; run again to finish.";
    }
    switch (record.ending) {
    case Ending::running: return {};
    case Ending::noPort: return "No receiver found: plug it in, or pick its port by hand, and run again.";
    case Ending::portNotOpened: return "The port could not be opened: see the reason, then run again.";
    case Ending::noBridge:
        return "The receiver's bridge did not answer as expected: nothing was written; re-plug the receiver and run "
               "again.";
    case Ending::lineNeverQuiet:
        return "Something on this port never stopped sending, so the receiver's bridge could not be asked: nothing "
               "was written; check that the port leads to the receiver, re-plug the receiver and run again.";
    case Ending::bridgeUnsupported:
        return "This receiver's bridge firmware does not allow re-flashing the module: nothing was written; the bridge "
               "was left passing through to the module, so re-plug the receiver before another run.";
    case Ending::noModule:
        // A module cut short in an earlier run is silent too: what that run said of it holds.
        return "No GPS module answered: nothing was written; re-plug the receiver and run again (if an earlier run "
               "was cut while it wrote the firmware, what that run said still holds).";
    case Ending::moduleUnsupported:
        return "The module runs a firmware no built-in image set fits: nothing was written and it keeps that firmware; "
               "this program cannot re-flash it, so the receiver can be unplugged.";
    case Ending::identified: return "Module identified: nothing was written to it.";
    case Ending::standInRefused:
        return "This build carries stand-in images and wrote nothing to this receiver: build with the real images to "
               "re-flash it.";
    case Ending::flashNotStarted:
    case Ending::flashFailed:
        return moduleNeedsPowerCycle(record)
                   ? "Re-flashing could not start: the module kept its old firmware but was left in programming mode; "
                     "re-plug the receiver, then run again."
                   : "Re-flashing could not start: the module kept its old firmware; run again.";
    case Ending::notConfirmed:
        return "The new firmware was written but the module did not confirm its restart and reset: re-plug the "
               "receiver and run again to check it.";
    case Ending::confirmed: break;
    }
    return {};
}

}  // namespace

std::string_view endingName(Ending ending) {
    switch (ending) {
    case Ending::running: return "running";
    case Ending::noPort: return "no-port";
    case Ending::portNotOpened: return "port-not-opened";
    case Ending::noBridge: return "no-bridge";
    case Ending::lineNeverQuiet: return "line-never-quiet";
    case Ending::bridgeUnsupported: return "bridge-unsupported";
    case Ending::noModule: return "no-module";
    case Ending::moduleUnsupported: return "module-unsupported";
    case Ending::identified: return "identified";
    case Ending::standInRefused: return "stand-in-refused";
    case Ending::flashNotStarted: return "flash-not-started";
    case Ending::flashFailed: return "flash-failed";
    case Ending::notConfirmed: return "not-confirmed";
    case Ending::confirmed: return "confirmed";
    }
    return {};
}

bool reachedGoal(const SessionRecord& record, SessionGoal goal) {
    return record.ending == (goal == SessionGoal::identify ? Ending::identified : Ending::confirmed);
}

bool stoppedByTheUser(const SessionRecord& record) {
    const bool reachedGoal = record.ending == Ending::confirmed || record.ending == Ending::identified;
    // A first quit during the write lets it go on: when the write then fails, or the receiver
    // goes away, that is the receiver's ending, not the user's stop.
    const bool writeCutByItself = !record.forcedStop && (record.module == ModuleState::writingAlmanac ||
                                                         record.module == ModuleState::writingApplication ||
                                                         record.module == ModuleState::imagesWritten);
    return record.interrupted && !reachedGoal && !record.receiverGone && !writeCutByItself;
}

std::string_view endingWord(const SessionRecord& record) {
    return stoppedByTheUser(record) ? "stopped" : endingName(record.ending);
}

std::string endingSentence(const SessionRecord& record, const NextSteps& steps, const SessionRecord* lastOnThisPort) {
    const bool lastCutTheWrite = lastOnThisPort && (lastOnThisPort->module == ModuleState::writingAlmanac ||
                                                    lastOnThisPort->module == ModuleState::writingApplication);
    if (record.ending == Ending::noModule && lastCutTheWrite)
        return "No GPS module answered, as the last run left it: " + endingSentence(*lastOnThisPort, steps);
    std::string sentence = sentenceFor(record, steps);
    // A legacy bridge has no release: once passing through it stays so until it loses power.
    if (record.legacyBridge && record.passThroughEntered && !sentence.empty() &&
        sentence.find("re-plug") == std::string::npos && sentence.find("Re-plug") == std::string::npos &&
        sentence.find("plug it in again") == std::string::npos && record.module != ModuleState::writingAlmanac &&
        record.module != ModuleState::writingApplication)
        sentence += " Re-plug the receiver before the next run: its bridge stays passing through to the module.";
    return sentence;
}

}  // namespace quillmate
