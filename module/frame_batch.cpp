/*
 * Writes one frame behind those already in the buffer, or changes nothing when the data is empty,
 * too long or does not fit.
 */
#include "module/frame_batch.h"

#include <algorithm>

#include "os/byte_order.h"

namespace quillmate {

bool FrameBatch::append(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (data.empty() || data.size() > kLargestFrameData || !hasRoomForFrame() ||
        buffer_.size() - size_ < kFrameOverhead + data.size())
        return false;
    const std::span<std::uint8_t> frame = std::span(buffer_).subspan(size_, kFrameOverhead + data.size());
    frame[0] = '.';
    frame[1] = 'B';
    frame[2] = 'T';
    // Address 0x00012345 goes out as 00 01 23 45 in bytes 3 to 6, leaving byte 7 for the count.
    putU32BE(frame.subspan(3).first<4>(), address);
    frame[7] = static_cast<std::uint8_t>(data.size() & 0xFF);  // 256 is sent as 0
    std::copy(data.begin(), data.end(), frame.begin() + kFrameOverhead);
    size_ += frame.size();
    ++frames_;
    return true;
}

}  // namespace quillmate
