#pragma once
// Whether the write's hold is held at the moments that bound the write: the session's log
// lines and its named writes, rate changes and discards, and every wait of a forced stop's
// drain. A test asks a probe (a recording hold, or the login manager itself) at each one.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "link/port/forwarding_serial_port.h"
#include "runtime/front_end.h"

namespace quillmate::testing {

using HeldProbe = std::function<bool()>;

struct Moments {
    std::vector<std::pair<std::string, bool>> seen;  // what happened, and whether it was held then

    // Held at the first moment of that name; false when the session never got there.
    bool heldAt(const std::string& name) const {
        const auto it = find(name);
        return it != seen.end() && it->second;
    }
    bool reached(const std::string& name) const { return find(name) != seen.end(); }
    // Held at the moment right after the first of that name.
    bool heldAfter(const std::string& name) const {
        auto it = find(name);
        return it != seen.end() && ++it != seen.end() && it->second;
    }
    // Held at every moment from the first of one name up to the first of the other, this one not included.
    bool heldFromUntil(const std::string& from, const std::string& until) const {
        auto it = find(from);
        const auto end = find(until);
        if (it == seen.end() || end == seen.end() || end < it) return false;
        return std::all_of(it, end, [](const auto& moment) { return moment.second; });
    }

private:
    std::vector<std::pair<std::string, bool>>::const_iterator find(const std::string& name) const {
        return std::find_if(seen.begin(), seen.end(), [&](const auto& moment) { return moment.first == name; });
    }
};

// A log that notes each line as a moment, before the session goes on.
class MomentLog final : public SessionLog {
public:
    MomentLog(Moments& moments, HeldProbe held) : moments_(moments), held_(std::move(held)) {}
    void append(std::string_view line) override { moments_.seen.emplace_back(std::string(line), held_()); }
    void notice(std::string_view line) override { notices.emplace_back(line); }
    void clear() override {}
    void setColour(LogColour) override {}
    std::vector<std::string> notices;

private:
    Moments& moments_;
    HeldProbe held_;
};

// A port that notes the session's named writes ("write entry", "write almanac header",
// "write EX"), its rate changes ("rate 300"), a discard, and the waits after it until the
// next rate change ("drain"), each before it reaches the receiver. Frames are not noted.
class MomentPort final : public ForwardingSerialPort {
public:
    MomentPort(SerialPort& inner, Moments& moments, HeldProbe held)
        : ForwardingSerialPort(inner), moments_(moments), held_(std::move(held)) {}
    int write(const std::uint8_t* bytes, int count) override {
        const std::string s(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
        if (s == "..........NM") note("write entry");
        else if (s == "EX") note("write EX");
        else if (s.size() == 19 && s.starts_with(".SP")) note(s[4] == 0 ? "write almanac header" : "write application header");
        return ForwardingSerialPort::write(bytes, count);
    }
    int setBaud(unsigned rate) override {
        draining_ = false;
        note("rate " + std::to_string(rate));
        return ForwardingSerialPort::setBaud(rate);
    }
    int discardOutput() override {
        note("discard");
        draining_ = true;
        return ForwardingSerialPort::discardOutput();
    }
    void idle(std::uint32_t ms) override {
        if (draining_) note("drain");
        ForwardingSerialPort::idle(ms);
    }

private:
    void note(std::string name) { moments_.seen.emplace_back(std::move(name), held_()); }
    Moments& moments_;
    HeldProbe held_;
    bool draining_ = false;
};

}  // namespace quillmate::testing
