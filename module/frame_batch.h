#pragma once
// The frames answering one block request, built back to back in one fixed buffer and sent
// in one write. Each frame is ".BT", the address of its first data byte (big-endian), the
// number of data bytes (0 stands for 256) and the data.
#include <array>
#include <cstdint>
#include <span>

namespace quillmate {

class FrameBatch {
public:
    static constexpr std::size_t kCapacity = 8192;
    static constexpr std::uint32_t kLargestFrameData = 256;
    static constexpr std::size_t kFrameOverhead = 8;
    // 31 full frames (8184 bytes) fit; a 32nd would not.
    static constexpr std::size_t kFramesPerBatch = kCapacity / (kFrameOverhead + kLargestFrameData);

    bool hasRoomForFrame() const { return frames_ < kFramesPerBatch; }
    // Appends one frame of 1..256 data bytes; false (and nothing appended) when it does not fit.
    bool append(std::uint32_t address, std::span<const std::uint8_t> data);
    void clear() {
        size_ = 0;
        frames_ = 0;
    }
    std::span<const std::uint8_t> bytes() const { return std::span(buffer_).first(size_); }
    bool empty() const { return size_ == 0; }

private:
    std::array<std::uint8_t, kCapacity> buffer_;
    std::size_t size_ = 0;
    std::size_t frames_ = 0;
};

}  // namespace quillmate
