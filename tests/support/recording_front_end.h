#pragma once
// Front-end seams that record what the core did to them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/front_end.h"
#include "link/discovery/serial_device_map.h"
#include "runtime/session_context.h"

namespace quillmate::testing {

struct RecordingLog final : SessionLog {
    std::vector<std::string> lines;
    LogColour colour = LogColour::window;
    int clears = 0;
    std::vector<std::string> notices;
    void append(std::string_view line) override { lines.emplace_back(line); }
    void notice(std::string_view line) override { notices.emplace_back(line); }
    void clear() override {
        lines.clear();
        ++clears;
    }
    void setColour(LogColour c) override { colour = c; }
};

struct RecordingProgress final : ProgressBar {
    std::vector<int> values;
    void setPosition(int percent) override { values.push_back(percent); }
};

// The selector's item index: 0 Auto, k COM k, -1 none picked.
struct FixedSelector final : PortSelector {
    int index = 0;
    std::optional<PortTarget> selected() const override {
        if (index < 0) return std::nullopt;
        return index == 0 ? PortTarget::automatic() : PortTarget::comPort(index);
    }
};

// Counts calls; asks to quit from call quitAtCall on (0: never).
struct CountingPump final : EventPump {
    long calls = 0;
    long quitAtCall = 0;
    QuitLevel pumpEvents() override {
        ++calls;
        return quitAtCall > 0 && calls >= quitAtCall ? QuitLevel::stop : QuitLevel::none;
    }
};

struct TableDeviceMap : SerialDeviceMap {
    std::map<std::string, std::string, std::less<>> entries;
    bool openable = true;
    bool isOpen = false;
    int opens = 0;
    bool open() override {
        ++opens;
        return isOpen = openable;
    }
    bool hasEntry(std::string_view name) override { return entries.find(name) != entries.end(); }
    std::string readText(std::string_view name) override {
        auto it = entries.find(name);
        return it == entries.end() ? std::string() : it->second;
    }
    void close() override { isOpen = false; }
};

// The four recording front-end seams together, and the session services they make with a
// port, a clock and an event pump.
struct RecordingFrontEnd {
    RecordingLog log;
    RecordingProgress progress;
    FixedSelector selector;
    TableDeviceMap map;
    SessionServices servicesOn(SerialPort& port, Clock& clock, EventPump& events) {
        return {port, clock, events, log, progress, selector, map};
    }
};

}  // namespace quillmate::testing
