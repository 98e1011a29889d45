#pragma once
#include <cstdint>

namespace quillmate {

// Milliseconds since an arbitrary start, unsigned 32-bit, wrapping after 2^32 ms.
// Time-outs subtract two readings, which stays right across the wrap.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t tickCount() = 0;
};

class SteadyClock final : public Clock {
public:
    std::uint32_t tickCount() override;
};

}  // namespace quillmate
