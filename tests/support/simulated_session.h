#pragma once
// A whole session against the in-process simulated receiver, in virtual time.
#include <functional>
#include <string>
#include <vector>

#include "session/session.h"
#include "sim/sim_port.h"
#include "support/recording_front_end.h"

namespace quillmate::testing {

// Asks to quit once the virtual clock passes a moment, and insists from a later one.
struct TimedQuitPump final : EventPump {
    sim::VirtualClock* clock = nullptr;
    sim::Nanos quitAt = sim::kNever;
    sim::Nanos forceAt = sim::kNever;
    long calls = 0;
    QuitLevel pumpEvents() override {
        ++calls;
        if (clock->now() >= forceAt) return QuitLevel::force;
        return clock->now() >= quitAt ? QuitLevel::stop : QuitLevel::none;
    }
};

struct SimulatedSession : RecordingFrontEnd {
    explicit SimulatedSession(sim::ReceiverConfig config = {}) : receiver(std::move(config)) {
        pump.clock = &clock;
        map.entries["\\Device\\USBSER000"] = "COM5";
    }

    void run(SessionGoal goal = SessionGoal::reflash) { record = runSession(context, goal); }

    // The host's writes, named: bridge commands, module sentences, headers; runs of frame
    // batches fold into one "frames".
    std::vector<std::string> writeNames() const {
        std::vector<std::string> names;
        for (const sim::HostWrite& w : receiver.seen().writes) {
            const std::string s(w.bytes.begin(), w.bytes.end());
            std::string name;
            if (s == "&A\r\n" || s == "&B\r\n" || s == "&D\r\n" || s == "&C01\r\n" || s == "&C33\r\n" || s == "&C67\r\n")
                name = s.substr(0, s.size() - 2);
            else if (s == "\r\n$PNMRX111,HOT*17\r\n") name = "hot restart";
            else if (s == "0\r\n\r\n$PNMRX111,FACTORY*10\r\n") name = "factory reset";
            else if (s == "$PNMRX601,38400*00\r\n\n\n") name = "rate 38400";
            else if (s == "$PNMRX601,115200*00\r\n\n\n") name = "rate 115200";
            else if (s == "..........NM") name = "entry";
            else if (s == "EX") name = "EX";
            else if (s.size() == 19 && s.starts_with(".SP")) name = s[4] == 0 ? "almanac header" : "application header";
            else if (s.starts_with(".BT")) name = "frames";
            else name = "other(" + std::to_string(s.size()) + ")";
            if (name == "frames" && !names.empty() && names.back() == "frames") continue;
            names.push_back(name);
        }
        return names;
    }

    sim::VirtualClock clock;
    sim::Receiver receiver;
    sim::SimPort port{receiver, clock};
    TimedQuitPump pump;
    SessionContext context{servicesOn(port, clock, pump)};
    SessionRecord record;  // how the last run ended

    // Every byte the host wrote, in order.
    std::vector<std::uint8_t> written() const {
        std::vector<std::uint8_t> all;
        for (const sim::HostWrite& w : receiver.seen().writes) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
        return all;
    }
};

}  // namespace quillmate::testing
