/*
 * Turns data and COM-PORT-OPTION commands into telnet bytes, and the server's telnet bytes back
 * into data, replies and recorded state. The append functions add to the caller's buffer and keep
 * nothing themselves. ServerReader is a state machine fed one byte at a time, so a command split
 * between two reads resumes where it stopped; its answer and endSubnegotiation steps update the
 * flags and counters that the accessors report. OutgoingFraming walks the same grammar over this
 * side's own output, only to know whether it stands between units.
 */
#include "link/network/rfc2217_codec.h"

#include <array>

#include "os/byte_order.h"

namespace quillmate::rfc2217 {

// ServerReader's four agreed flags start true because these offers and requests count as already
// made, so the server's matching DO and WILL draw no further answer. An offer of BINARY or
// SUPPRESS-GO-AHEAD removed here needs its flag to start false.
std::vector<std::uint8_t> greeting() {
    return {kIac, kWill, kBinary,           kIac, kDo, kBinary, kIac, kWill, kSuppressGoAhead,
            kIac, kDo,   kSuppressGoAhead,  kIac, kWill, kComPortOption};
}

void appendData(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        // The bytes 1, 255, 2 go out as 1, 255, 255, 2; a lone 255 would be read as the start of a
        // telnet command and swallow what follows.
        if (byte == kIac) out.push_back(kIac);
    }
}

void appendCommand(std::vector<std::uint8_t>& out, std::uint8_t command, std::span<const std::uint8_t> value) {
    out.insert(out.end(), {kIac, kSb, kComPortOption, command});
    // Only the value is escaped. The frame's own IAC bytes go in raw, since doubling them would
    // turn the command into data.
    appendData(out, value);
    out.insert(out.end(), {kIac, kSe});
}

// The rate travels most significant byte first: 115200 is 0x0001C200, so the value is 0, 1, 194, 0
// and the whole frame is 255 250 44 1 0 1 194 0 255 240.
void appendSetBaudrate(std::vector<std::uint8_t>& out, std::uint32_t rate) {
    std::array<std::uint8_t, 4> value{};
    putU32BE(value, rate);
    appendCommand(out, kSetBaudrate, value);
}

void appendLineSettings(std::vector<std::uint8_t>& out) {
    const std::uint8_t eight = 8;
    appendCommand(out, kSetDataSize, std::span(&eight, 1));
    appendCommand(out, kSetParity, std::span(&kParityNone, 1));
    appendCommand(out, kSetStopSize, std::span(&kOneStopBit, 1));
    // SET-CONTROL carries one value per command, so these are three commands. A server that
    // answers each adds three to replies(kSetControl), against one for each setting above.
    appendCommand(out, kSetControl, std::span(&kNoFlowControl, 1));
    appendCommand(out, kSetControl, std::span(&kDtrOff, 1));
    appendCommand(out, kSetControl, std::span(&kRtsOff, 1));
}

// Both vectors are appended to and not cleared, so the caller empties them between uses and sends
// what lands in reply.
void ServerReader::read(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data,
                        std::vector<std::uint8_t>& reply) {
    for (const std::uint8_t byte : bytes) {
        switch (state_) {
        case State::data:
            if (byte == kIac) state_ = State::iac;
            else data.push_back(byte);
            break;
        case State::iac:
            if (byte == kIac) {
                data.push_back(kIac);
                state_ = State::data;
            } else if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
                // The verb is kept in a member because the option byte may only arrive with the
                // next read.
                verb_ = byte;
                state_ = State::option;
            } else if (byte == kSb) {
                // Reset at the start, so nothing of an earlier subnegotiation, kept or overlong,
                // carries into this one.
                sub_.clear();
                subTooLong_ = false;
                state_ = State::subnegotiation;
            } else {
                state_ = State::data;  // NOP, GA and the like carry nothing for a serial line
            }
            break;
        case State::option:
            answer(verb_, byte, reply);
            state_ = State::data;
            break;
        case State::subnegotiation:
            if (byte == kIac) {
                state_ = State::subnegotiationIac;
            } else if (sub_.size() < kLongestSubnegotiation) {
                sub_.push_back(byte);
            } else {
                subTooLong_ = true;
            }
            break;
        case State::subnegotiationIac:
            if (byte == kSe) {
                endSubnegotiation();
                state_ = State::data;
            } else {
                if (byte == kIac && sub_.size() < kLongestSubnegotiation) sub_.push_back(kIac);
                state_ = State::subnegotiation;  // a doubled 255, or a stray command inside: read on
            }
            break;
        }
    }
}

void ServerReader::answer(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply) {
    const auto say = [&](std::uint8_t v) { reply.insert(reply.end(), {kIac, v, option}); };
    // An option this side does not speak is refused once; later requests for it pass in silence.
    const auto refuse = [&](std::uint8_t v) {
        if (!refused_.test(option)) say(v);
        refused_.set(option);
    };
    // Recorded before the reply logic and whether or not a reply is due, because the usual
    // confirmation of the greeting draws none. binaryRefused_ is not set back, even if the server
    // agrees later.
    if (option == kBinary) {
        if (verb == kDo || verb == kDont) serverTakesBinary_ = verb == kDo;
        if (verb == kWill || verb == kWont) serverSendsBinary_ = verb == kWill;
        if (verb == kDont || verb == kWont) binaryRefused_ = true;
    }
    if (verb == kDo) {
        // The server asks this side to do something.
        if (option == kComPortOption) {
            // No WILL is sent back: the greeting already offered this option, and the DO is the
            // server's acceptance.
            comPortAgreed_ = true;
        } else if (option == kBinary || option == kSuppressGoAhead) {
            bool& agreed = option == kBinary ? willBinary_ : willSuppressGoAhead_;
            // A reply goes out only when the flag changes. After a DONT has cleared it, the next
            // DO draws one WILL and a repeat of that DO draws nothing.
            if (!agreed) say(kWill);
            agreed = true;
        } else {
            refuse(kWont);
        }
    } else if (verb == kDont) {
        if (option == kComPortOption) comPortRefused_ = true;
        // Null for other options, whose DONT needs no reply because this side is not doing them.
        bool* agreed = option == kBinary ? &willBinary_ : option == kSuppressGoAhead ? &willSuppressGoAhead_ : nullptr;
        if (agreed && *agreed) {
            *agreed = false;
            say(kWont);
        }
    } else if (verb == kWill) {
        // The server offers to do something.
        if (option == kBinary || option == kSuppressGoAhead) {
            bool& agreed = option == kBinary ? doBinary_ : doSuppressGoAhead_;
            if (!agreed) say(kDo);
            agreed = true;
        } else {
            refuse(kDont);  // an echo or anything else a serial line must not have
        }
    } else if (verb == kWont) {
        bool* agreed = option == kBinary ? &doBinary_ : option == kSuppressGoAhead ? &doSuppressGoAhead_ : nullptr;
        if (agreed && *agreed) {
            *agreed = false;
            say(kDont);
        }
    }
}

void ServerReader::endSubnegotiation() {
    if (subTooLong_ || sub_.size() < 2 || sub_[0] != kComPortOption) return;
    // A reply's command byte 101 counts in slot 1 and 112 in slot 12, the last. For a byte below
    // 100 the unsigned subtraction wraps, but the first test already rejects it.
    if (const std::size_t command = sub_[1] - std::size_t{kServerOffset}; sub_[1] > kServerOffset && command < replies_.size())
        ++replies_[command];
    // Six bytes are the option, the command and a four-byte rate. A reply of another length still
    // counts above but leaves confirmedRate_ as it was.
    if (sub_[1] == kServerOffset + kSetBaudrate && sub_.size() == 6)
        confirmedRate_ = getU32BE(std::span<const std::uint8_t, 4>(sub_.data() + 2, 4));
}

OutgoingFraming::State OutgoingFraming::step(State state, std::uint8_t byte) {
    switch (state) {
    case State::data: return byte == kIac ? State::iac : State::data;
    case State::iac:
        if (byte == kSb) return State::subnegotiation;
        if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) return State::option;
        return State::data;  // the second 255 of a doubled one, or a two-byte command
    case State::option: return State::data;
    case State::subnegotiation: return byte == kIac ? State::subnegotiationIac : State::subnegotiation;
    case State::subnegotiationIac: return byte == kSe ? State::data : State::subnegotiation;
    }
    return State::data;
}

// Takes the bytes in the order they are handed on; one skipped or passed twice would misplace the
// boundaries that toBoundary reports.
void OutgoingFraming::pass(std::span<const std::uint8_t> sent) {
    for (const std::uint8_t byte : sent) state_ = step(state_, byte);
}

// Works on a copy of the state, so asking changes nothing. If the last byte passed was the first
// 255 of a pair and next is 255, 65, the result is 1. When next ends before the unit does, the
// result is next.size().
std::size_t OutgoingFraming::toBoundary(std::span<const std::uint8_t> next) const {
    State state = state_;
    std::size_t n = 0;
    while (state != State::data && n < next.size()) state = step(state, next[n++]);
    return n;
}

}  // namespace quillmate::rfc2217
