#pragma once
// Network ports in QUILLMATE_SIMULATED_PORTS: an entry such as "rfc2217://127.0.0.1:3377"
// declares the port at that address simulated.
#include <string>
#include <string_view>

namespace quillmate {

// A network port may be declared simulated only on the loopback network: a real receiver can
// sit behind any other address. These read such an entry of the list the same way on every
// platform; they are the rfc2217 row's (rfc2217_transport.cpp).
// Whether the entry declares the network port devicePath ("rfc2217://127.0.0.1:3377").
bool networkEntryDeclares(std::string_view entry, const std::string& devicePath);
// Why the entry may not be declared; empty when it may.
std::string networkEntryProblem(std::string_view entry);

}  // namespace quillmate
