#pragma once
// What the core needs of a front-end (the window or the command line): a log, a progress
// bar, the port selector and the event pump.
#include <optional>
#include <string>
#include <string_view>

#include "link/targets/port_target.h"

namespace quillmate {

enum class LogColour { window, green };  // green is RGB (0, 192, 0)

class SessionLog {
public:
    virtual ~SessionLog() = default;
    virtual void append(std::string_view line) = 0;
    virtual void clear() = 0;
    virtual void setColour(LogColour colour) = 0;
    // A line for the user about the session rather than the receiver (a quit that waits for a
    // safe point). The window shows it in the log; the command line on stderr.
    virtual void notice(std::string_view line) { append(line); }
};

class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual void setPosition(int percent) = 0;  // 0..100
};

// The port the user picked for the session, read at each Start: Auto, a COM port or a port
// on another machine; nothing when no port is picked.
class PortSelector {
public:
    virtual ~PortSelector() = default;
    virtual std::optional<PortTarget> selected() const = 0;
};

// The one a session runs on when its port was named before it started.
class FixedPortSelector final : public PortSelector {
public:
    explicit FixedPortSelector(std::optional<PortTarget> port) : port_(std::move(port)) {}
    std::optional<PortTarget> selected() const override { return port_; }
    void pick(std::optional<PortTarget> port) { port_ = std::move(port); }

private:
    std::optional<PortTarget> port_;
};

// How insistently the user has asked to quit so far. A session stops at once on `stop`
// unless it is writing the module's firmware; there it goes on to the end of the write and
// stops only on `force`.
enum class QuitLevel { none, stop, force };

class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles the pending events; says how insistently the user has asked to quit. The level
    // never goes down during a session.
    virtual QuitLevel pumpEvents() = 0;
};

}  // namespace quillmate
