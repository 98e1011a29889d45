#include "frontend/user_text.h"

namespace quillmate {

std::string withEchoesCut(std::string_view message) {
    std::string shown;
    std::size_t word = 0;  // characters of the current word kept so far
    bool cut = false;
    for (const char c : message) {
        if (c == ' ' || c == '\n') {
            word = 0;
            cut = false;
            shown += c;
            continue;
        }
        // A UTF-8 continuation byte belongs to the character before it: never cut between them.
        const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (cut) continue;
        if (word == kLongestEcho && !continuation) {
            shown += "\u2026";
            cut = true;
            continue;
        }
        if (!continuation) ++word;
        shown += c;
    }
    return shown;
}

}  // namespace quillmate
