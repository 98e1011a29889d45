// What link/discovery/simulated_ports.h promises, read with the transport table.
#include "link/discovery/simulated_ports.h"

#include <algorithm>
#include <cstdlib>

#include "link/discovery/local_simulated_ports.h"
#include "link/targets/transports.h"

namespace quillmate {
namespace {

// The entries of the list in this process's environment.
std::vector<std::string> declaredEntries() {
    // An unset variable comes back as null and is read as an empty list, so it declares nothing.
    const char* value = std::getenv(kSimulatedPortsVariable);
    return listEntries(value ? value : "", simulatedPortsSeparator());
}

}  // namespace

bool namedInSimulatedPorts(const std::string& devicePath, std::string_view list) {
    const bool network = transportNamedBy(devicePath) != nullptr;
    const std::string port = network ? devicePath : declaredPortName(devicePath);
    for (const std::string& entry : listEntries(list, simulatedPortsSeparator())) {
        if (transportNamedBy(entry) ? addressEntryDeclares(entry, devicePath) : !network && declaredPortName(entry) == port)
            return true;
    }
    return false;
}

std::string simulatedPortsProblem() {
    for (const std::string& entry : declaredEntries()) {
        std::string problem = transportNamedBy(entry) ? addressEntryProblem(entry) : localEntryProblem(entry);
        if (!problem.empty()) return problem;
    }
    return {};
}

void addDeclaredComsPresent(std::vector<int>& coms) {
    for (const std::string& entry : declaredEntries()) {
        if (transportNamedBy(entry)) continue;
        const auto com = declaredComPresent(entry);
        // The number may already be there from the caller or an earlier entry; it is added once.
        if (com && std::find(coms.begin(), coms.end(), *com) == coms.end()) coms.push_back(*com);
    }
}

bool leadsToSimulatedReceiver(const std::string& devicePath) {
    const char* list = std::getenv(kSimulatedPortsVariable);
    const bool declared = list && namedInSimulatedPorts(devicePath, list);
    // For an address the declaration alone decides; the process and device checks below apply only
    // to local ports.
    if (transportNamedBy(devicePath)) return declared;
    // Whatever was declared, the port must be one that can be a simulated receiver at this open.
    return (declared || playedBySimulator(devicePath)) && mayBeSimulatedReceiverNow(devicePath);
}

}  // namespace quillmate
