#pragma once
// A clock with a look-in at every reading. A session reads its clock in every wait, so the
// look-in runs while the session runs, between its own event pumps: the window's tests and
// screenshot tools watch and steer a session with it.
#include <cstdint>
#include <functional>
#include <utility>

#include "link/port/clock.h"

namespace quillmate::app {

class WatchedClock final : public Clock {
public:
    WatchedClock(Clock& inner, std::function<void()> lookIn) : inner_(inner), lookIn_(std::move(lookIn)) {}
    std::uint32_t tickCount() override {
        if (lookIn_) lookIn_();
        return inner_.tickCount();
    }

private:
    Clock& inner_;
    std::function<void()> lookIn_;
};

}  // namespace quillmate::app
