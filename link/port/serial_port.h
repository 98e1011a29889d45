#pragma once
// The serial port service: one port, opened by index, 8N1 with no flow control, reads
// that never block and writes that never wait for the line. Every byte exchanged with
// the receiver passes through one of these.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmate {

class SerialPort {
public:
    // Result codes. Every operation returns one of these or a count or flag as it says; no
    // operation throws.
    static constexpr int kIndexOutOfRange = -1;  // open: an index outside 0..255
    static constexpr int kNotOpen = -3;          // any operation but open on a closed port
    static constexpr int kRefused = -13;         // write: the line is gone or the queue is full
    static constexpr int kStillSending = -100;   // never returned: writes queue behind each other
    static constexpr int kNothingToWrite = -101; // write: no bytes, or a null pointer
    static constexpr int kCannotOpen = -103;     // open: no such device, held by another, refused

    static constexpr int kQueueSize = 16384;  // receive and transmit queues asked for at open
    static constexpr unsigned kBitsPerByte = 10;  // 8N1: a start bit, eight data bits, a stop bit

    virtual ~SerialPort() = default;

    // Opens the port at index (the COM number less one: index 0 is COM1), 8N1, no flow control, DTR and RTS held off; the rate
    // is the implementation's until setBaud. 0 on success; kIndexOutOfRange, or kCannotOpen
    // (also when a port is already open: one at a time). The queue sizes are the least the
    // caller needs.
    virtual int open(int index, int receiveQueueSize, int transmitQueueSize) = 0;
    // Closes the port. Bytes still queued go out first, at the rate in force (for at most
    // about their line time), and the line stays at the rate the session left it; what was
    // not read is dropped. 1, or 0 when the system reported a failure while closing (the
    // port is closed all the same); kNotOpen.
    virtual int close() = 0;
    // Sets both directions to rate bit/s; bytes already queued go out first where the device
    // allows. 1 when set, 0 when the device refused the rate; kNotOpen.
    virtual int setBaud(unsigned rate) = 0;
    // With on non-zero, write returns as soon as the bytes are queued. Returns on.
    virtual int setWriteNoWait(int on) = 0;
    // Queues count bytes behind every earlier byte, in order, and never loses one. No-wait on:
    // 1 once queued, before they are on the line. No-wait off: count once the device has taken
    // them, 0 if the line went away meanwhile. kNotOpen, kNothingToWrite, kRefused.
    virtual int write(const std::uint8_t* bytes, int count) = 0;
    // Takes up to largestCount received bytes, oldest first, without waiting: 0 when none
    // are there. kNotOpen.
    virtual int read(std::uint8_t* buffer, int largestCount) = 0;
    // How many received bytes a read would take now (0 once the line is gone). kNotOpen.
    virtual int bytesWaiting() = 0;
    // Discards every received byte not yet read. 0; kNotOpen.
    virtual int clearReceive() = 0;
    // Discards every written byte not yet sent: this port's own queue and the system's. What
    // the device itself already holds still goes out. 0; kNotOpen.
    virtual int discardOutput() = 0;

    // The sleeps of the waits. Instead of sleeping blind, a wait sleeps on the port:
    // waitForInput returns when bytes arrive that were not waiting before, or after ms;
    // idle lets ms pass. Both keep queued writes going out, never spin, work on a closed
    // port (they just sleep) and may return early when a signal arrives, so a quit request
    // is seen at once.
    virtual void waitForInput(std::uint32_t ms) = 0;
    virtual void idle(std::uint32_t ms) = 0;

    // True once the device behind the port vanished (unplugged) during the last open, until
    // the next open.
    virtual bool lineGone() const = 0;

    // What a port bound to one device names it by: a port on another machine, or a local
    // device the COM numbers do not reach, which has no index and opens its address or path
    // whatever index it is given. Empty for a port that opens by index.
    virtual std::string boundAddress() const { return {}; }

    // True when the device is on another machine, reached over the network: a dropped
    // connection then says nothing about the receiver itself, which is still plugged in there.
    virtual bool reachesOverNetwork() const { return false; }
    // What a reply wait adds to its time-out for the way to the device and back: the
    // connection's round trip on a network port, 0 on a local one. The device's own pauses
    // happen at the far end and need nothing added.
    virtual std::uint32_t roundTripMs() const { return 0; }

    // A sentence for the user about the way to the device rather than the receiver (a long
    // round trip, a server that does not confirm), handed out once; empty when there is none.
    virtual std::string takeNotice() { return {}; }

    // A remark for a wire trace (a quit, where it happened); a port that keeps none ignores it.
    virtual void annotate(std::string_view /*remark*/) {}

    // True when the open port leads to a simulated receiver (in-process, quillmate-sim, or a
    // device declared simulated), the only place a build with stand-in images may write
    // firmware to. False when not open.
    virtual bool reachesSimulatedReceiver() const = 0;
};

}  // namespace quillmate
