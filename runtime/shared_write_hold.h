#pragma once
// One hold of the system's for every session of a program: taken when the first session
// begins its write, released when the last one ends it. Sessions on several threads share it.
#include <mutex>

#include "os/write_hold.h"

namespace quillmate {

class SharedWriteHold final : public WriteHold {
public:
    explicit SharedWriteHold(WriteHold& system) : system_(system) {}
    // Why the system's hold could not be taken comes back once in the program's life: the
    // user needs to hear it once, not at every receiver.
    std::optional<std::string> take() override;
    void release() override;

private:
    WriteHold& system_;
    std::mutex mutex_;
    int writers_ = 0;
    bool held_ = false;
    bool toldWhyNot_ = false;
};

}  // namespace quillmate
