#pragma once
// A port's own queue of bytes, oldest first: what a serial port took from the system ahead
// of its reader, or what the system has not yet taken of its writes.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace quillmate {

class ByteQueue {
public:
    std::size_t size() const { return bytes_.size() - head_; }
    bool empty() const { return size() == 0; }
    const std::uint8_t* data() const { return bytes_.data() + head_; }

    void append(std::span<const std::uint8_t> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
    void prepend(std::span<const std::uint8_t> first) {
        bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(head_), first.begin(), first.end());
    }
    // Copies up to n of the oldest bytes out and drops them; returns how many.
    std::size_t take(std::uint8_t* out, std::size_t n) {
        n = std::min(n, size());
        std::copy_n(data(), n, out);
        drop(n);
        return n;
    }
    void drop(std::size_t n) {
        head_ += std::min(n, size());
        // Memory is given back once the queue empties, or when most of it has been taken.
        if (head_ == bytes_.size()) {
            clear();
        } else if (head_ > kCompactAfter && head_ * 2 > bytes_.size()) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }
    void clear() {
        bytes_.clear();
        head_ = 0;
    }

private:
    static constexpr std::size_t kCompactAfter = 4096;
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};

}  // namespace quillmate
