/*
 * Turns the reason a connect failed into a sentence for the user, naming host and port; a failed
 * lookup names the host alone.
 */
#include "link/tcp_connection.h"

namespace quillmate {

std::string connectProblem(ConnectFailure failure, const std::string& host, std::uint16_t port, std::uint32_t timeoutMs) {
    const std::string where = host + " port " + std::to_string(port);
    switch (failure) {
    case ConnectFailure::hostNotFound: return "cannot find the host " + host + " (check the name, or give its address)";
    case ConnectFailure::refused: return where + " refused the connection (is the server running on that port?)";
    case ConnectFailure::noAnswer:
        // Whole seconds, rounded down: 2500 ms reads as 2 s.
        return "no answer from " + where + " within " + std::to_string(timeoutMs / 1000) +
               " s (is the server running, and reachable from here?)";
    case ConnectFailure::other: break;
    }
    return "cannot connect to " + where;
}

}  // namespace quillmate
