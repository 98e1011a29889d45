#pragma once
// The transports, one row each, and what is read through all of them: an address typed or
// listed, and an address entry of QUILLMATE_SIMULATED_PORTS.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/port/transport.h"

namespace quillmate {

// Every transport, in the order help names them.
std::span<const Transport* const> transports();
// The transport whose scheme text starts with; null when text is no address.
const Transport* transportNamedBy(std::string_view text);

// The entries of a list separated by separator, where an address is read whole though it
// holds the separator itself (rfc2217://127.0.0.1:3377 in a list separated by ':').
std::vector<std::string> listEntries(std::string_view list, char separator);

// An address entry of QUILLMATE_SIMULATED_PORTS (transportNamedBy is not null for it): why
// it may not be declared (empty when it may), and whether it declares the port at address.
std::string addressEntryProblem(std::string_view entry);
bool addressEntryDeclares(std::string_view entry, const std::string& address);

}  // namespace quillmate
