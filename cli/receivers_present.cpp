/*
 * USB candidates keep their order and a simulated number joins only if new: 3, 5 followed by 5, 7
 * gives 3, 5, 7.
 */
#include "cli/receivers_present.h"

#include <algorithm>

#include "link/discovery/port_discovery.h"

namespace quillmate::cli {

std::vector<int> receiversPresent(SerialDeviceMap& map, SimulatedReceiverScan& simulated) {
    std::vector<int> present = receiverCandidates(map);
    for (const int com : simulated.present())
        if (std::find(present.begin(), present.end(), com) == present.end()) present.push_back(com);
    return present;
}

}  // namespace quillmate::cli
