#pragma once
// The simulated receiver in real time on the master side of a pseudo-terminal. The host
// opens the slave like any serial port; the receiver reads the host's rate from the master
// (it reports the slave's settings) at every read and write and every few milliseconds.
#include <atomic>
#include <optional>
#include <string>

#include "os/linux/unique_fd.h"
#include "sim/receiver.h"

namespace quillmate::sim {

class PtyReceiver {
public:
    explicit PtyReceiver(ReceiverConfig config);

    // Opens the pseudo-terminal; false when the system has none to give.
    bool open();
    const std::string& slavePath() const { return slavePath_; }
    std::optional<int> comNumber() const;

    // From open() on, the receiver unplugs itself this long after the host closed its port
    // (a session ended), unless the host opens it again first: a receiver taken away.
    void leaveAfterClose(Nanos delay) { leaveDelay_ = delay; }

    // Plays the receiver until stop becomes true (or the receiver is unplugged). True when it
    // left because it was unplugged.
    bool serve(const std::atomic<bool>& stop);

    const Receiver& receiver() const { return receiver_; }

private:
    Nanos now() const;
    unsigned followHostRate(Nanos now);
    void takeHostBytes(Nanos now, unsigned rate);
    void deliverDueBytes(Nanos now, unsigned rate);
    void followHostOpenAndClose(Nanos now);
    void unplug();

    Receiver receiver_;
    UniqueFd master_;
    UniqueFd slaveHeld_;  // keeps the line up while the host has the port closed
    UniqueFd hostOpens_;  // the host's opens and closes of the slave (inotify), with leaveDelay_
    std::optional<Nanos> leaveDelay_;
    std::optional<Nanos> leaveAt_;
    std::string slavePath_;
    std::string pendingOut_;
    Nanos start_ = 0;
    unsigned hostRate_ = 0;
};

}  // namespace quillmate::sim
