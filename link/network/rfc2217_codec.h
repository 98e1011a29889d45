#pragma once
// The client's side of telnet with the COM-PORT-OPTION (RFC 2217): what a network serial
// port sends and how it reads what the server sends. Pure byte work, no sockets: data bytes
// go out with IAC doubled and come in with it undone; option negotiation (BINARY,
// SUPPRESS-GO-AHEAD, COM-PORT-OPTION both ways) is answered; the server's subnegotiations
// are read in a bounded buffer and never reach the data.
#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

namespace quillmate::rfc2217 {

// Telnet's command bytes and the options this client speaks.
inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
inline constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPortOption = 44;

// COM-PORT-OPTION commands, client to server; the server answers each with the command + 100.
inline constexpr std::uint8_t kSetBaudrate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5,
                              kPurgeData = 12;
inline constexpr std::uint8_t kServerOffset = 100;
// SET-CONTROL values.
inline constexpr std::uint8_t kNoFlowControl = 1, kDtrOff = 9, kRtsOff = 12;
// PURGE-DATA values: the server's buffer of what the device sent, and of what it is to send.
inline constexpr std::uint8_t kPurgeReceived = 1, kPurgeToSend = 2;
inline constexpr std::uint8_t kParityNone = 1, kOneStopBit = 1;

// The longest subnegotiation kept; a longer one is read to its end and dropped.
inline constexpr std::size_t kLongestSubnegotiation = 64;

// What opens the session: the client offers and asks for BINARY and SUPPRESS-GO-AHEAD both
// ways, and offers COM-PORT-OPTION.
std::vector<std::uint8_t> greeting();
// Appends data with every 255 doubled.
void appendData(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);
// Appends IAC SB COM-PORT-OPTION command value IAC SE, a 255 in the value doubled.
void appendCommand(std::vector<std::uint8_t>& out, std::uint8_t command, std::span<const std::uint8_t> value);
void appendSetBaudrate(std::vector<std::uint8_t>& out, std::uint32_t rate);
// 8 data bits, no parity, one stop bit, no flow control, DTR and RTS off.
void appendLineSettings(std::vector<std::uint8_t>& out);

// Reads the server's bytes as they come, in pieces of any size.
class ServerReader {
public:
    // Data bytes go to data; what must be answered goes to reply.
    void read(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& reply);

    // The server took COM-PORT-OPTION (it said DO to the client's WILL).
    bool comPortAgreed() const { return comPortAgreed_; }
    // The server refused it.
    bool comPortRefused() const { return comPortRefused_; }
    // 8-bit transfer both ways: the server takes BINARY from this side and sends it. Without
    // it telnet's text rules apply, where a CR may gain or lose a NUL.
    bool binaryAgreed() const { return serverTakesBinary_ && serverSendsBinary_; }
    // The server said DONT or WONT BINARY, now or earlier.
    bool binaryRefused() const { return binaryRefused_; }
    // The rate the server last confirmed, 0 before any.
    std::uint32_t confirmedRate() const { return confirmedRate_; }
    // How many replies the server sent to a COM-PORT-OPTION command (kSetBaudrate ...).
    std::uint32_t replies(std::uint8_t command) const {
        return command < replies_.size() ? replies_[command] : 0;
    }

private:
    enum class State { data, iac, option, subnegotiation, subnegotiationIac };
    void answer(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply);
    void endSubnegotiation();

    State state_ = State::data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sub_;
    bool subTooLong_ = false;
    bool comPortAgreed_ = false;
    bool comPortRefused_ = false;
    // What this side has agreed to, so a repeated request is not answered again (no loops).
    bool willBinary_ = true, willSuppressGoAhead_ = true, doBinary_ = true, doSuppressGoAhead_ = true;
    bool serverTakesBinary_ = false, serverSendsBinary_ = false, binaryRefused_ = false;
    // Options refused once, so a server repeating a request is not answered without end.
    std::bitset<256> refused_;
    std::uint32_t confirmedRate_ = 0;
    std::array<std::uint32_t, kPurgeData + 1> replies_{};
};

// Follows this side's own telnet stream as it is handed to the connection, so that output
// can be cut between whole units: never between the two bytes of a doubled 255, never
// inside a command.
class OutgoingFraming {
public:
    void pass(std::span<const std::uint8_t> sent);
    // How many of the next bytes finish the unit under way: 0 at a boundary.
    std::size_t toBoundary(std::span<const std::uint8_t> next) const;

private:
    enum class State { data, iac, option, subnegotiation, subnegotiationIac };
    static State step(State state, std::uint8_t byte);
    State state_ = State::data;
};

}  // namespace quillmate::rfc2217
