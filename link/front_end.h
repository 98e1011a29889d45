#pragma once
// What the core needs of a front-end (the window or the command line): a log, a progress
// bar, the port selector and the event pump.
#include <string_view>

namespace quillmate {

enum class LogColour { window, green };  // green is RGB (0, 192, 0)

class SessionLog {
public:
    virtual ~SessionLog() = default;
    virtual void append(std::string_view line) = 0;
    virtual void clear() = 0;
    virtual void setColour(LogColour colour) = 0;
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
};

class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles the pending events; true once the user has asked to quit.
    virtual bool pumpEvents() = 0;
};

}  // namespace quillmate
