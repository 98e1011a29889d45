#pragma once
// What the core needs of a front-end (the window or the command line): a log, a progress
// bar, the port selector and the event pump.
#include <string>
#include <string_view>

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

class PortSelector {
public:
    virtual ~PortSelector() = default;
    // 0 for Auto, k for COM k, -1 when nothing is selected.
    virtual int selectedIndex() const = 0;
    // The selector's text as shown (typed by hand, perhaps); empty where it has none.
    virtual std::string shownText() const { return {}; }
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
