// Naming a port on another machine, declaring one simulated, and finding its host.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "link/network/host_addresses.h"
#include "link/network/network_address.h"
#include "link/network/simulated_network_ports.h"
#include "link/targets/transports.h"

namespace quillmate {
namespace {

// A row with a host must parse into that host and port and be written back as expected; a row
// without one must be refused. The port's limits are tried from both sides: 65535 is taken, 0 and
// 65536 are not.
TEST(NetworkAddress, ReadsHostAndPortAndRefusesWhatIsNotOne) {
    struct Row {
        const char* text;
        const char* host;  // null: refused
        std::uint16_t port;
        // Null here means that the address is written back exactly as it was given.
        const char* written;  // as the program writes it back
    };
    for (const Row& row : {
             Row{"rfc2217://127.0.0.1:3377", "127.0.0.1", 3377, "rfc2217://127.0.0.1:3377"},
             Row{"rfc2217://[::1]:2000", "::1", 2000, "rfc2217://[::1]:2000"},
             Row{"rfc2217://gps-rack-3.example.net:7000", "gps-rack-3.example.net", 7000, nullptr},
             Row{"rfc2217://[fe80::1]:65535", "fe80::1", 65535, nullptr},
             Row{"rfc2217://127.0.0.1", nullptr, 0, nullptr},
             Row{"rfc2217://127.0.0.1:0", nullptr, 0, nullptr},
             Row{"rfc2217://127.0.0.1:65536", nullptr, 0, nullptr},
             Row{"rfc2217://:3377", nullptr, 0, nullptr},
             Row{"rfc2217://[::1:3377", nullptr, 0, nullptr},
             Row{"rfc2217://host name:1", nullptr, 0, nullptr},
             Row{"rfc2217://a;rm -rf /:1", nullptr, 0, nullptr},
             Row{"telnet://127.0.0.1:3377", nullptr, 0, nullptr},
         }) {
        std::string problem;
        const auto address = parseNetworkAddress(row.text, problem);
        if (!row.host) {
            EXPECT_FALSE(address.has_value()) << row.text;
            // The refusal must quote the whole rejected text, so that a user who gave several
            // addresses can tell which one is meant.
            EXPECT_NE(problem.find(row.text), std::string::npos) << row.text << ": " << problem;
            continue;
        }
        ASSERT_TRUE(address.has_value()) << row.text << ": " << problem;
        EXPECT_EQ(address->host, row.host);
        EXPECT_EQ(address->port, row.port);
        EXPECT_EQ(address->text(), row.written ? row.written : row.text);
    }
}

TEST(NetworkAddress, OnlyTheLoopbackNetworkCountsAsThisMachine) {
    for (const auto& [text, loopback] : std::vector<std::pair<const char*, bool>>{
             {"rfc2217://127.0.0.1:1", true}, {"rfc2217://127.3.4.5:1", true}, {"rfc2217://[::1]:1", true},
             {"rfc2217://localhost:1", false},  // a name: it could resolve anywhere
             {"rfc2217://128.0.0.1:1", false}, {"rfc2217://127.0.0.256:1", false}, {"rfc2217://127.0.0:1", false},
             {"rfc2217://127.0.0.1.:1", false}, {"rfc2217://10.0.0.5:1", false}, {"rfc2217://[::2]:1", false}}) {
        std::string problem;
        const auto address = parseNetworkAddress(text, problem);
        ASSERT_TRUE(address.has_value()) << text;
        EXPECT_EQ(isLoopback(*address), loopback) << text;
    }
}

// Declared simulated, a network port must lead to this machine: judged on the addresses its
// host resolves to, however it is written.
TEST(NetworkAddress, ADeclaredPortIsJudgedOnWhereItsHostLeads) {
    for (const auto& [entry, refusal] : std::vector<std::pair<const char*, const char*>>{
             {"rfc2217://127.1:33771", ""},
             {"rfc2217://localhost:33771", ""},
             {"rfc2217://[::ffff:127.0.0.1]:33771", ""},
             {"rfc2217://2130706433:33771", ""},
             {"rfc2217://[::1]:33771", ""},
             {"rfc2217://10.0.0.5:33771", "which is not on this machine's loopback network"},
             {"rfc2217://[::ffff:10.0.0.5]:33771", "which is not on this machine's loopback network"},
             {"rfc2217://167772165:33771", "which is not on this machine's loopback network"}}) {  // 10.0.0.5
        const std::string problem = networkEntryProblem(entry);
        if (std::string_view(refusal).empty())
            EXPECT_EQ(problem, "") << entry;
        else
            EXPECT_NE(problem.find(refusal), std::string::npos) << entry << ": " << problem;
    }
    // A port declared by one spelling is declared for another that reaches the same server only.
    EXPECT_TRUE(networkEntryDeclares("rfc2217://127.1:33771", "rfc2217://127.0.0.1:33771"));
    EXPECT_TRUE(networkEntryDeclares("rfc2217://localhost:33771", "rfc2217://127.0.0.1:33771"));
    EXPECT_FALSE(networkEntryDeclares("rfc2217://127.0.0.1:33771", "rfc2217://127.0.0.2:33771"));
    EXPECT_FALSE(networkEntryDeclares("rfc2217://127.0.0.1:33771", "rfc2217://127.0.0.1:33772"));
    EXPECT_FALSE(networkEntryDeclares("rfc2217://10.0.0.5:33771", "rfc2217://10.0.0.5:33771"));
}

TEST(NetworkAddress, AListReadsAnAddressWholeThoughItHoldsTheSeparator) {
    using Entries = std::vector<std::string>;
    // The separator also stands inside the address, after the scheme and before the port, so a
    // plain split at each colon would tear it into pieces.
    EXPECT_EQ(listEntries("/dev/pts/3:rfc2217://127.0.0.1:3377:/dev/pts/4", ':'),
              (Entries{"/dev/pts/3", "rfc2217://127.0.0.1:3377", "/dev/pts/4"}));
    // In brackets the colons belong to the host; the entry ends only after the port's digits.
    EXPECT_EQ(listEntries("rfc2217://[::1]:3377:rfc2217://127.0.0.2:1", ':'),
              (Entries{"rfc2217://[::1]:3377", "rfc2217://127.0.0.2:1"}));
    // Two separators in a row give no empty entry: four fields, three entries.
    EXPECT_EQ(listEntries("COM7;rfc2217://127.0.0.1:3377;;COM8", ';'), (Entries{"COM7", "rfc2217://127.0.0.1:3377", "COM8"}));
    // What trails an address up to the next separator is no entry of its own, and no part of it.
    EXPECT_EQ(listEntries("rfc2217://127.0.0.1:3377x:/dev/pts/1", ':'), (Entries{"rfc2217://127.0.0.1:3377", "/dev/pts/1"}));
    // An empty text gives no entries, not one empty entry.
    EXPECT_EQ(listEntries("", ':'), Entries{});
}

// Finding a host takes as long as the name servers take and hears no quit: the connect waits
// for it only until its deadline or the user's quit, whichever comes first.
TEST(HostResolution, IsWaitedForOnlyUntilTheDeadlineOrAQuit) {
    struct Addresses final : HostAddresses {
        std::size_t count() const override { return 2; }
        bool numeric(std::size_t, std::string&, std::string&) const override { return false; }
        std::unique_ptr<TcpConnection> connect(std::size_t, std::chrono::steady_clock::time_point,
                                               const std::function<bool()>&, ConnectFailure&) override {
            return nullptr;
        }
    };
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int running = 0;
    };
    const auto gate = std::make_shared<Gate>();
    // Answers only once the test opens the gate, as a name server that never answers.
    const HostResolution neverAnswers = [gate](std::string&) -> std::unique_ptr<HostAddresses> {
        std::unique_lock lock(gate->mutex);
        ++gate->running;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
        --gate->running;
        gate->changed.notify_all();
        return std::make_unique<Addresses>();
    };
    const auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
    struct Row {
        const char* what;
        std::chrono::steady_clock::time_point deadline;
        bool quit;
        ConnectFailure failure;
    };
    for (const Row& row : {Row{"past its deadline", std::chrono::steady_clock::now(), false, ConnectFailure::nameNotResolved},
                           Row{"the user quit", later, true, ConnectFailure::stopped}}) {
        ConnectFailure failure = ConnectFailure::other;
        std::string problem;
        EXPECT_EQ(resolveWithin(neverAnswers, row.deadline, [&] { return row.quit; }, failure, problem), nullptr) << row.what;
        EXPECT_EQ(failure, row.failure) << row.what;
    }
    ConnectFailure failure = ConnectFailure::stopped;
    std::string problem;
    const auto answered = resolveWithin([](std::string&) { return std::make_unique<Addresses>(); }, later, {}, failure, problem);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->count(), 2u);
    EXPECT_EQ(failure, ConnectFailure::other);
    // The resolutions left behind end by themselves once their name server answers.
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->running == 2; });
    gate->open = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->running == 0; });
}

}  // namespace
}  // namespace quillmate
