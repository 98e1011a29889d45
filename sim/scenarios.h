#pragma once
// Named receivers for quillmate-sim and the tests: the successful one and each fault.
#include <optional>
#include <string_view>
#include <vector>

#include "sim/receiver_config.h"

namespace quillmate::sim {

struct Scenario {
    std::string_view name;
    std::string description;
    ReceiverConfig config;
};

const std::vector<Scenario>& scenarios();
std::optional<ReceiverConfig> scenarioConfig(std::string_view name);

}  // namespace quillmate::sim
