#include "runtime/shared_write_hold.h"

namespace quillmate {

std::optional<std::string> SharedWriteHold::take() {
    const std::lock_guard lock(mutex_);
    if (writers_++ > 0) return std::nullopt;
    std::optional<std::string> whyNot = system_.take();
    held_ = !whyNot;
    if (!whyNot || toldWhyNot_) return std::nullopt;
    toldWhyNot_ = true;
    return whyNot;
}

void SharedWriteHold::release() {
    const std::lock_guard lock(mutex_);
    if (writers_ == 0 || --writers_ > 0) return;
    // Also after a take the system refused: a hold made of parts (the Windows command line's
    // answer to a log-off besides the system's) lets go of what it did take.
    held_ = false;
    system_.release();
}

}  // namespace quillmate
