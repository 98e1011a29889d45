/*
 * Returns a wholly printable ASCII value unchanged and rebuilds any other inside quotes. The loop
 * in echoed takes one character off the front at a time; characterLength decides whether bytes
 * past ASCII are copied as a character or written out in hex.
 */
#include "link/discovery/echoed_value.h"

#include <cstdio>

namespace quillmate {
namespace {

bool plainAscii(char c) { return c >= 0x20 && c < 0x7F; }

// The length of the well-formed UTF-8 character at the start of text, 0 when there is none.
std::size_t characterLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    // Continuation bytes, 0xC0, 0xC1 and anything above 0xF4 cannot start a character, so they
    // give 0.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // A character cut off by the end of the text counts as none, which also keeps the reads below
    // in bounds.
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    // No overlong form, no surrogate, nothing past U+10FFFF.
    const unsigned char second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

std::string hexByte(unsigned char b) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", b);
    return text;
}

std::string codePoint(unsigned char c1) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", c1);
    return text;
}

}  // namespace

std::string echoed(std::string_view value) {
    // An empty value stays plain and comes back empty, without quotes.
    bool plain = true;
    for (const char c : value) plain = plain && plainAscii(c);
    if (plain) return std::string(value);
    std::string shown = "\"";
    while (!value.empty()) {
        const char c = value.front();
        // A stray byte uses up just itself, so a valid character right after it is still
        // recognised.
        std::size_t taken = 1;
        // Escaped so that a typed backslash and n differ from a real newline, shown as \n.
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (plainAscii(c)) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (const std::size_t length = characterLength(value); length > 0) {
            // The C1 controls (U+0080..U+009F) are as unseen as the ASCII ones.
            const bool control = length == 2 && static_cast<unsigned char>(c) == 0xC2 &&
                                 static_cast<unsigned char>(value[1]) < 0xA0;
            shown += control ? codePoint(static_cast<unsigned char>(value[1])) : std::string(value.substr(0, length));
            taken = length;
        } else {
            shown += hexByte(static_cast<unsigned char>(c));
        }
        value.remove_prefix(taken);
    }
    return shown + "\"";
}

}  // namespace quillmate
