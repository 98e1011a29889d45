// Every serial port of the program keeps the rules of link/port/serial_port.h: the POSIX port on
// a pseudo-terminal, the wire trace in front of it, and the simulated receiver's ports.
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "link/port/clock.h"
#include "link/serial/linux/posix_serial_port.h"
#include "os/linux/unique_fd.h"
#include "link/port/tracing_serial_port.h"
#include "support/port_contract.h"
#include "support/pty_master_reads.h"
#include "support/simulated_port_harnesses.h"

namespace quillmate::testing {
namespace {

// The far end of a pseudo-terminal, where a device would be.
class PtyPeer {
public:
    PtyPeer() {
        int master = -1, slave = -1;
        char name[64] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        ::close(slave);  // the port opens it itself
        master_.reset(master);
        slavePath_ = name;
    }
    const std::string& slavePath() const { return slavePath_; }
    void sends(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::write(master_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<std::uint8_t> takes(std::size_t count) { return readFromMaster(master_.get(), count, std::chrono::seconds(3)); }

private:
    UniqueFd master_;
    std::string slavePath_;
};

// The lookup ignores the index it is given, so openIndex() can answer a plain 0 for whatever
// terminal was created.
PosixSerialPort portTo(const std::string& path) {
    return PosixSerialPort([path](int) { return std::optional<std::string>(path); });
}

struct PosixOnPty {
    static constexpr std::string_view kName = "the POSIX port";
    // Must stay ahead of posix, whose initializer reads the peer's path. Destruction runs in
    // reverse, so the port goes away while the master end is still open.
    PtyPeer peer;
    PosixSerialPort posix = portTo(peer.slavePath());
    SerialPort& port() { return posix; }
    int openIndex() const { return peer.slavePath().empty() ? -1 : 0; }
    bool hasRawPeer() const { return true; }
    std::string noRawPeerReason() const { return {}; }
    void peerSends(const std::vector<std::uint8_t>& bytes) { peer.sends(bytes); }
    std::vector<std::uint8_t> peerTakes(std::size_t count) { return peer.takes(count); }
};

struct TraceOverPty : PosixOnPty {
    static constexpr std::string_view kName = "the wire trace";
    SteadyClock clock;
    std::ostringstream text;
    TracingSerialPort trace{posix, clock, text, "contract"};
    // Hides the base's port() without overriding it, so it takes effect only where the harness is
    // used by its own type.
    SerialPort& port() { return trace; }
};

using Ports = ::testing::Types<PosixOnPty, TraceOverPty, InProcessSimulated, PacedSimulated>;

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Every, PortContract, Ports, PortContractNames);

}  // namespace quillmate::testing
