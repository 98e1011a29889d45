#pragma once
// The GPS module: its sentences while running, its boot loader and the block transfer.
#include <cstdint>
#include <span>
#include <string>

#include "images/image_set.h"
#include "runtime/session_context.h"

namespace quillmate {

// Tells the module to restart, so it announces itself with its status sentence.
void requestHotRestart(SessionContext& context);

// Waits for the status sentence and cuts the version text out of it: from the first "N"
// behind "$PNM" up to a "$" or "*" (or the end of the line). False when none came in time;
// text is then left as it was.
bool readModuleVersion(SessionContext& context, std::string& text);

// After a flash: waits for position sentences at 9600, factory-resets the module, reads
// its version again, logs it and turns the log green.
bool confirmRebootAndReset(SessionContext& context);

// Where a flash left the module, furthest first reached; what the next step can be depends
// on it.
enum class ModuleState {
    untouched,           // runs its firmware at its usual rate
    atProgrammingRate,   // runs its firmware, moved to the programming rate
    inBootLoader,        // its boot loader took the entry; its old firmware is whole
    writingAlmanac,      // the almanac's header was sent: the application is not begun
    writingApplication,  // the application's header was sent: the old firmware may be gone
    imagesWritten,       // both images taken, but the boot loader never confirmed the end
    written,             // the boot loader confirmed the end: the new firmware runs
};

struct FlashResult {
    bool written = false;  // the boot loader confirmed the end of the write
    ModuleState reached = ModuleState::untouched;
    std::uint64_t writeSeconds = 0;  // about how long the whole write takes, once it began
};

// Writes an image set: programming rate, boot-loader entry, almanac, application, exit.
// Behind a legacy bridge the programming rate differs.
FlashResult flashModule(SessionContext& context, const ImageSet& imageSet, bool legacyBridge);

// Serves the boot loader's block requests from one image until it reports completion.
// flashStart is the flash address of the image's first byte, from its program header.
bool transferImage(SessionContext& context, std::span<const std::uint8_t> image, std::uint32_t flashStart);

}  // namespace quillmate
