#pragma once
// The pauses a session must keep on the line, checked against the simulated receiver's
// timeline: each step names the next write (by its first bytes) or rate change, and the
// least time from the step before to this one. A write counts from the moment its first
// byte starts to leave the port: a host's pause runs from its write, not from the line
// falling quiet.
#include <string>
#include <vector>

#include "sim/observations.h"

namespace quillmate::testing {

struct PauseStep {
    sim::TimelineEvent::Kind kind;
    std::string write;  // a write starting with these bytes
    unsigned rate = 0;  // or a change to this rate
    int pauseMs = 0;    // at least this long after the step before (less a tenth, for the line)
};

inline PauseStep writeOf(std::string start, int pauseMs = 0) {
    return {sim::TimelineEvent::Kind::write, std::move(start), 0, pauseMs};
}
inline PauseStep rateOf(unsigned rate, int pauseMs = 0) { return {sim::TimelineEvent::Kind::rate, {}, rate, pauseMs}; }

// Empty when every step is found in order, each after its pause; otherwise what is wrong.
inline std::string pauseProblem(const std::vector<sim::TimelineEvent>& timeline, const std::vector<PauseStep>& steps) {
    std::size_t at = 0;
    sim::Nanos previous = 0;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const PauseStep& step = steps[k];
        const std::string name = step.kind == sim::TimelineEvent::Kind::rate ? "rate " + std::to_string(step.rate)
                                                                             : "write \"" + step.write + "\"";
        while (at < timeline.size()) {
            const sim::TimelineEvent& e = timeline[at];
            if (e.kind == step.kind && (step.kind == sim::TimelineEvent::Kind::rate ? e.rate == step.rate
                                                                                    : e.text.starts_with(step.write)))
                break;
            ++at;
        }
        if (at == timeline.size()) return "step " + std::to_string(k) + ": no " + name;
        const sim::TimelineEvent& e = timeline[at++];
        const sim::Nanos gap = e.at - previous;
        const sim::Nanos least = sim::ms(step.pauseMs) * 9 / 10;
        if (k > 0 && gap < least)
            return "step " + std::to_string(k) + ": " + name + " " + std::to_string(gap / 1000) + " us after the step before, " +
                   "not at least " + std::to_string(step.pauseMs) + " ms";
        previous = e.at;
    }
    return {};
}

}  // namespace quillmate::testing
