/*
 * Builds a fixed table of named receiver configurations and finds them by name. Each row starts
 * from the defaults of ReceiverConfig and changes only the fields its case needs, so a changed
 * default reaches every row that does not set that field. The table is made once, on the first
 * call of scenarios(), and scenarioConfig hands out copies, which a caller may alter without
 * touching the table. Module version texts come from the firmware table, so its row order matters
 * here.
 */
#include "sim/scenarios.h"

namespace quillmate::sim {
namespace {

// Turns a change written as a lambda into a whole configuration. The lambda runs before this
// returns, so it may capture the caller's locals by reference.
template <typename Change>
ReceiverConfig with(Change change) {
    ReceiverConfig config;
    change(config);
    return config;
}

// A legacy bridge: firmware 1.4, which has no rate command and no release.
void legacyBridge(ReceiverConfig& c) {
    // This flag is what makes the simulator act as a legacy bridge; the record bytes below only
    // change what &B reports, so both must be set together.
    c.legacyBridge = true;
    // The record holds the version with its minor part first: the default {9, 2} reads as 2.9, and
    // 1 at index 1 with 4 at index 0 reads as 1.4.
    c.versionRecord[1] = 1;
    c.versionRecord[0] = 4;
}

// "<image set> module on <version>": a row of the module firmware table.
std::string moduleOn(const ModuleFirmware& firmware) {
    return std::string(firmware.imageSetName) + " module on " + std::string(firmware.version);
}

// The latest firmware's text with its version in small letters: a text no row matches.
std::string unknownVersionText() {
    std::string text = moduleVersionText(kModuleFirmware[0]);
    // moduleVersionText ends in the version, so counting back by the version's length finds where
    // it starts, and the text before it stays as it is. This relies on the version holding at
    // least one capital letter; without one the text would come out unchanged and still fit its
    // row.
    const std::size_t version = text.size() - kModuleFirmware[0].version.size();
    for (std::size_t i = version; i < text.size(); ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
    return text;
}

std::vector<Scenario> makeScenarios() {
    // Rows are picked by position, so the firmware table needs at least three, and reordering it
    // changes what these scenarios simulate.
    const ModuleFirmware& latest = kModuleFirmware[0];
    // This is the second row and serves "legacy-4800". The scenario named "ns1030" uses the third
    // row instead.
    const ModuleFirmware& ns1030 = kModuleFirmware[1];
    const ModuleFirmware& oldest = kModuleFirmware[2];
    // Names are kept as string_view, so they must be literals or other text that outlives the
    // table. Descriptions are owned strings and can be put together at run time.
    return {
        {"success", "bridge firmware 2.9 at 9600, " + moduleOn(latest), {}},
        {"legacy-4800", "legacy bridge 1.4 found only at 4800, " + moduleOn(ns1030),
         with([&](ReceiverConfig& c) {
             // With a legacy bridge this also sets the module's starting rate, since Receiver
             // links the two at bridgeRate. In "bridge-4800", which is not legacy, the module
             // still starts at 9600.
             c.bridgeRate = 4800;
             legacyBridge(c);
             c.versionText = moduleVersionText(ns1030);
         })},
        {"legacy", "legacy bridge 1.4 at 9600, " + moduleOn(latest),
         with([](ReceiverConfig& c) {
             legacyBridge(c);
         })},
        {"ns1030", moduleOn(oldest) + ", flashed with the " + std::string(oldest.imageSetName) + " set",
         with([&](ReceiverConfig& c) { c.versionText = moduleVersionText(oldest); })},
        {"no-bridge", "nothing answers the probe", with([](ReceiverConfig& c) { c.bridgePresent = false; })},
        {"bridge-4800", "bridge that answers only at 4800", with([](ReceiverConfig& c) { c.bridgeRate = 4800; })},
        {"unsupported-bridge", "bridge firmware 2.8, which does not allow writing to the module",
         with([](ReceiverConfig& c) { c.versionRecord[0] = 8; })},
        {"legacy-bad-reread", "legacy bridge whose version re-read ends in a non-zero byte",
         with([](ReceiverConfig& c) {
             legacyBridge(c);
             // Shows up only from the second &B on; the first reply carries the record unchanged.
             c.legacyRereadByte17 = 1;
         })},
        {"non-hex", "version reply with a character that is not a hexadecimal digit",
         with([](ReceiverConfig& c) { c.nonHexVersionReply = true; })},
        {"no-version", "bridge that answers the probe but not the version request",
         with([](ReceiverConfig& c) { c.answerVersion = false; })},
        {"short-version", "version reply of 20 characters instead of 36",
         with([](ReceiverConfig& c) { c.versionReplyCharacters = 20; })},
        {"probe-nonzero", "bridge that answers every probe with the byte 1",
         with([](ReceiverConfig& c) { c.probeAnswer = 1; })},
        {"legacy-short-reread", "legacy bridge whose version re-read after a rate move is cut short",
         with([](ReceiverConfig& c) {
             legacyBridge(c);
             // The first reply keeps its 36 characters; from the second &B on, only the first 20
             // are sent.
             c.rereadCharacters = 20;
         })},
        {"legacy-reread-differs", "legacy bridge whose version re-read differs in its first bytes",
         with([](ReceiverConfig& c) {
             legacyBridge(c);
             // From the second &B on, the lowest bit of byte 0 is flipped, so the 4 of version 1.4
             // reads as 5.
             c.rereadDiffers = true;
         })},
        {"silent-module", "module that never answers", with([](ReceiverConfig& c) { c.moduleSilent = true; })},
        {"unknown-version", "module reporting a firmware no image set fits",
         with([](ReceiverConfig& c) { c.versionText = unknownVersionText(); })},
        {"no-rx", "boot loader that does not answer its entry", with([](ReceiverConfig& c) { c.answerBootEntry = false; })},
        {"stall", "boot loader that stops asking after three block requests",
         with([](ReceiverConfig& c) { c.stallAfterRequests = 3; })},
        {"almanac-stall", "boot loader that never asks for the almanac",
         with([](ReceiverConfig& c) { c.stallAfterRequests = 0; })},
        {"small-requests", "boot loader asking 256, 7936, 1 and 257 bytes at a time",
         with([](ReceiverConfig& c) { c.requestSizes = {256, 7936, 1, 257}; })},
        {"repeat-request", "boot loader that asks for one block twice",
         with([](ReceiverConfig& c) { c.requestPattern = RequestPattern::repeatOnce; })},
        {"beyond-image", "boot loader asking for bytes past the image's end",
         with([](ReceiverConfig& c) { c.requestPattern = RequestPattern::beyondImage; })},
        {"backwards-request", "block request whose last address lies below its first",
         with([](ReceiverConfig& c) { c.requestPattern = RequestPattern::lastBelowFirst; })},
        {"no-pc", "boot loader that never reports completion", with([](ReceiverConfig& c) { c.answerCompletion = false; })},
        {"no-ok", "boot loader that does not answer its exit", with([](ReceiverConfig& c) { c.answerExit = false; })},
        {"no-position", "module silent after the flash", with([](ReceiverConfig& c) { c.positionAfterFlash = false; })},
        {"no-status-after-reset", "module that does not report after the factory reset",
         with([](ReceiverConfig& c) { c.statusAfterReset = false; })},
        {"chatter", "something on the line sends a byte every 5 ms and never stops",
         with([](ReceiverConfig& c) { c.chatterEvery = ms(5); })},
        {"noise", "line noise ahead of every module reply", with([](ReceiverConfig& c) { c.noiseBeforeReplies = 7; })},
        {"doubled-lead", "every module reply starts with its first byte twice (\"$$PNM\", \"BBR\")",
         with([](ReceiverConfig& c) { c.doubledLeadByte = true; })},
        {"unplug", "receiver unplugged 30 s after it starts", with([](ReceiverConfig& c) { c.unplugAt = ms(30'000); })},
    };
}

}  // namespace

const std::vector<Scenario>& scenarios() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Scenario> all = makeScenarios();
    return all;
}

// An unknown name gives nullopt, which the caller must check. Should two rows share a name, the
// first is found.
std::optional<ReceiverConfig> scenarioConfig(std::string_view name) {
    for (const Scenario& s : scenarios())
        if (s.name == name) return s.config;
    return std::nullopt;
}

}  // namespace quillmate::sim
