/*
 * Judges recorded results after the fact: bytes sent, a version text, or the end of a session.
 * Each check stops at the first broken rule, so its order matters: earlier tests make later reads
 * and subtractions valid. The checks share no state and can be called in any order.
 */
#include "support/checks.h"

#include <algorithm>
#include <string_view>

#include "os/byte_order.h"
#include "runtime/session_context.h"

namespace quillmate::testing {
namespace {

bool contains(std::span<const std::uint8_t> bytes, std::string_view what) {
    return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) != bytes.end();
}

// Matches a whole log line exactly, unlike the byte search above, which finds its text anywhere.
bool contains(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

constexpr std::size_t kFrameHeader = 8;  // ".BT", address, length byte

}  // namespace

// Frames may repeat, come in any order or leave parts of the image unsent; empty output passes.
std::string framesProblem(std::span<const std::uint8_t> out, std::span<const std::uint8_t> image,
                          std::uint32_t flashStart) {
    for (std::size_t at = 0; at < out.size();) {
        const std::string where = "frame at byte " + std::to_string(at);
        // The extra byte is the least data a frame can carry, and this also keeps the header reads
        // below in bounds.
        if (out.size() - at < kFrameHeader + 1) return where + ": cut short";
        if (out[at] != '.' || out[at + 1] != 'B' || out[at + 2] != 'T') return where + ": no .BT";
        const std::uint32_t address = getU32BE(out.subspan(at + 3).first<4>());
        // One byte cannot hold 256, so a zero length stands for it.
        const std::size_t n = out[at + 7] == 0 ? 256 : out[at + 7];
        const std::uint32_t offset = address - flashStart;
        // An address below the start wraps the offset, so it is tested first. Subtracting avoids
        // overflow: with 4096 image bytes and offset 4000, 96 bytes fit and 97 do not.
        if (address < flashStart || offset > image.size() || n > image.size() - offset)
            return where + ": address outside the image";
        if (out.size() - at < kFrameHeader + n) return where + ": data cut short";
        if (!std::equal(out.begin() + static_cast<long>(at + kFrameHeader),
                        out.begin() + static_cast<long>(at + kFrameHeader + n), image.begin() + offset))
            return where + ": not the image's bytes";
        at += kFrameHeader + n;
    }
    return {};
}

// The caller must set the text to "untouched" before the attempt to read.
std::string versionTextProblem(bool read, const std::string& text) {
    if (!read) return text == "untouched" ? "" : "text changed although no status sentence was read";
    if (text.size() >= SessionContext::kRxBufferSize) return "longer than the receive buffer";
    if (!text.empty() && text[0] != 'N') return "does not start with N";
    if (text.find_first_of("$*\n") != std::string::npos) return "holds $, * or LF";
    return {};
}

std::string sessionEndProblem(const SessionEnd& end) {
    const auto& lines = end.lines;
    if (end.portOpen) return "port left open";
    if (end.sessionRunning) return "session still marked running";
    if (end.took >= kLongestSession) return "took " + std::to_string(end.took / sim::kNanosPerMs) + " ms";
    if (lines.empty()) return "nothing logged";
    // Entry needs both the log line and the bytes sent to the bridge.
    const bool passThrough = contains(lines, "Supported Pathwren Firmware detected") && contains(end.written, "&D\r\n");
    const auto dones = std::count(lines.begin(), lines.end(), "Done.");
    // With pass-through, "Done." must be the last line and the only one; without it, none may
    // appear.
    if ((lines.back() == "Done.") != passThrough || dones != (passThrough ? 1 : 0))
        return "\"Done.\" written " + std::to_string(dones) + " times, pass-through " + (passThrough ? "entered" : "not entered");
    const bool flashed = contains(lines, "GPS module reported programming ok");
    const bool resetSent = contains(end.written, "$PNMRX111,FACTORY*10");
    if (resetSent && !flashed) return "factory reset sent without a successful flash";
    // One-way rule: a flash and a reset may still end in another colour.
    if (end.colour == LogColour::green && !(flashed && resetSent)) return "green without a flash and a reset";
    return {};
}

}  // namespace quillmate::testing
