#include "session/session.h"

namespace quillmate {

std::string_view endingSentence(const SessionContext::Record& record) {
    using Ending = SessionContext::Ending;
    const bool written = record.ending == Ending::confirmed || record.ending == Ending::notConfirmed;
    const bool halfWritten = record.flashStarted && !written;
    if (record.interrupted)
        return halfWritten ? "Interrupted while the new firmware was being written: the module has no working firmware "
                             "now; run the re-flash again before unplugging the receiver."
                           : "Interrupted by the user: the bridge was released and the module kept its firmware; run "
                             "again to finish.";
    if (record.receiverGone)
        return halfWritten ? "The receiver went away while the new firmware was being written: plug it in again and "
                             "re-flash it at once."
                           : "The receiver went away: plug it in again and run again.";
    switch (record.ending) {
    case Ending::running: return {};
    case Ending::noPort: return "No receiver found: plug it in, or pick its port by hand, and run again.";
    case Ending::portNotOpened: return "The port could not be opened: see the reason, then run again.";
    case Ending::noBridge:
        return "The receiver's bridge did not answer as expected: nothing was written; re-plug the receiver and run "
               "again.";
    case Ending::bridgeUnsupported:
        return "This receiver's bridge firmware does not allow re-flashing the module: nothing was written.";
    case Ending::noModule:
        return "No GPS module answered: nothing was written; re-plug the receiver and run again.";
    case Ending::moduleUnsupported:
        return "The module runs a firmware no built-in image set fits: nothing was written.";
    case Ending::identified: return "Module identified: nothing was written to it.";
    case Ending::standInRefused:
        return "This build carries stand-in images and wrote nothing to this receiver: build with the real images to "
               "re-flash it.";
    case Ending::flashFailed:
        return halfWritten ? "Re-flashing failed part-way: the module has no working firmware now; run the re-flash "
                             "again before unplugging the receiver."
                           : "Re-flashing could not start: the module kept its old firmware; run again.";
    case Ending::notConfirmed:
        return "The new firmware was written but the module did not confirm its restart and reset: re-plug the "
               "receiver and run again to check it.";
    case Ending::confirmed:
        return "Re-flash confirmed: the module runs the new firmware and was reset; the receiver can be unplugged.";
    }
    return {};
}

}  // namespace quillmate
