// Writes the seed corpus: what the simulated receiver sends during a successful session,
// cut into the pieces each fuzz target reads.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/port/forwarding_serial_port.h"
#include "session/session.h"
#include "sim/sim_port.h"
#include "support/recording_front_end.h"

namespace {

// The simulated receiver's port, keeping a copy of every byte the host reads.
class RecordingPort final : public quillmate::ForwardingSerialPort {
public:
    explicit RecordingPort(quillmate::SerialPort& inner) : ForwardingPort(inner) {}
    std::string received;
    // Only a positive count is kept, so a read that gives nothing or fails adds nothing to the
    // recording.
    int read(std::uint8_t* b, int n) override {
        const int got = inner().read(b, n);
        if (got > 0) received.append(reinterpret_cast<const char*>(b), static_cast<std::size_t>(got));
        return got;
    }
};

void writeSeed(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, which writes the file out. Binary
    // mode keeps line ends as received.
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path out = argv[1];
    using namespace quillmate;
    sim::VirtualClock clock;
    sim::Receiver receiver{sim::ReceiverConfig{}};
    sim::SimPort simPort(receiver, clock);
    RecordingPort port(simPort);
    testing::CountingPump pump;
    testing::RecordingFrontEnd front;
    front.selector.index = 5;
    SessionContext context(front.servicesOn(port, clock, pump));
    // The session must finish before the cuts below, since they search everything it read.
    runSession(context);
    const std::string& r = port.received;
    const auto status = r.find("$PNM");
    const auto firstRequest = r.find("BR");
    const auto completion = r.find("PC");
    writeSeed(out / "hex_reply", "probe", "00");
    writeSeed(out / "hex_reply", "version", r.substr(2, 36));
    // The + 1 keeps the newline: with the sentence at 100 and its newline at 140, 41 bytes are
    // cut.
    writeSeed(out / "status_sentence", "status", r.substr(status, r.find('\n', status) + 1 - status));
    writeSeed(out / "pattern_wait", "request", r.substr(firstRequest, 40));
    // Runs from the first request through 11 bytes counted from the "PC": with these at 300 and
    // 5000, 4711 bytes.
    writeSeed(out / "block_request", "requests", r.substr(firstRequest, completion + 11 - firstRequest));
    writeSeed(out / "session", "start", r.substr(0, 600));
    // The seeds are already written by now; status 1 tells that the session they came from did not
    // end with "Done."
    return front.log.lines.back() == "Done." ? 0 : 1;
}
