#pragma once
// The serial port service: one port, opened by index, 8N1 with no flow control, reads
// that never block and writes that never wait for the line. Every byte exchanged with
// the receiver passes through one of these.
#include <cstdint>

namespace quillmate {

class SerialPort {
public:
    // Result codes; every other result is a count or a flag.
    static constexpr int kIndexOutOfRange = -1;
    static constexpr int kNotOpen = -3;
    static constexpr int kRefused = -13;         // the operating system refused the read or write
    static constexpr int kStillSending = -100;   // never returned here: writes queue behind each other
    static constexpr int kNothingToWrite = -101;
    static constexpr int kCannotOpen = -103;

    static constexpr int kQueueSize = 16384;  // receive and transmit queues asked for at open

    virtual ~SerialPort() = default;

    virtual int open(int index, int receiveQueueSize, int transmitQueueSize) = 0;
    virtual int close() = 0;
    virtual int setBaud(unsigned rate) = 0;
    virtual int setWriteNoWait(int on) = 0;
    virtual int write(const std::uint8_t* bytes, int count) = 0;
    virtual int read(std::uint8_t* buffer, int largestCount) = 0;
    virtual int bytesWaiting() = 0;
    virtual int clearReceive() = 0;

    // The sleeps of the waits. Instead of sleeping blind, a wait sleeps on the port:
    // waitForInput returns when bytes arrive that were not waiting before, or after ms;
    // idle lets ms pass. Both keep queued writes going out and may return early when a
    // signal arrives, so a quit request is seen at once.
    virtual void waitForInput(std::uint32_t ms) = 0;
    virtual void idle(std::uint32_t ms) = 0;

    // True when the open port leads to a simulated receiver (in-process, quillmate-sim, or a
    // device declared simulated), the only place a build with stand-in images may write
    // firmware to. False when not open.
    virtual bool reachesSimulatedReceiver() const = 0;
};

}  // namespace quillmate
