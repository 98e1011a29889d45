#pragma once
// A wire trace for bug reports: wraps any serial port and writes one line per open, close,
// rate change, write and read, with milliseconds since the trace began, the direction and
// the rate in force. Written bytes show in hex with their printable text beside; a write of
// boot-loader frames shows its first and last bytes and its length, so a whole re-flash
// stays a few MB.
#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "link/port/clock.h"
#include "link/port/forwarding_serial_port.h"

namespace quillmate {

class TracingSerialPort final : public ForwardingSerialPort {
public:
    // header, when given, is written first as a remark (what wrote the trace, when, for which port).
    TracingSerialPort(SerialPort& inner, Clock& clock, std::ostream& out, std::string_view header = {});

    int open(int index, int receiveQueueSize, int transmitQueueSize) override;
    int close() override;
    int setBaud(unsigned rate) override;
    int write(const std::uint8_t* bytes, int count) override;
    int read(std::uint8_t* buffer, int largestCount) override;
    int clearReceive() override;
    int discardOutput() override;
    void waitForInput(std::uint32_t ms) override;
    // A line "# remark" in the trace, where it happened.
    void annotate(std::string_view remark) override;

    // Bytes shown whole; longer writes show this many at each end.
    static constexpr std::size_t kShownWhole = 64;
    static constexpr std::size_t kShownAtEachEnd = 16;
    // Bytes read that the trace shows between two of the session's own steps, and over the
    // whole trace; past either, they are counted, and one line says how many were left out.
    // A whole re-flash reads a few KB: only a flooding peer reaches them, and its trace stays
    // a few MB instead of filling a disk.
    static constexpr std::size_t kMostReadShownInARow = 64 * 1024;
    static constexpr std::size_t kMostReadShown = 1024 * 1024;

    ~TracingSerialPort() override { endReads(); }

private:
    // Bytes read one call after another are shown as one line, stamped when the first came.
    void flushReads();
    // Ends a run of reads: its last line, and how many bytes of it were left out.
    void endReads();
    void line(std::string_view what);
    // Marks the moment the device vanished, once per open.
    void markLineGone();
    std::string describe(std::string_view direction, std::span<const std::uint8_t> bytes) const;

    Clock& clock_;
    std::ostream& out_;
    std::uint32_t start_;
    unsigned rate_ = 0;
    std::vector<std::uint8_t> reads_;
    std::uint32_t readsAt_ = 0;
    bool goneMarked_ = false;
    std::size_t readShownInARow_ = 0;
    std::size_t readShown_ = 0;
    std::size_t readLeftOut_ = 0;  // in this run of reads
};

}  // namespace quillmate
