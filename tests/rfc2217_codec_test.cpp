// Telnet with the COM-PORT-OPTION as the network port speaks it: bytes out, bytes in.
#include <gtest/gtest.h>

#include "link/network/rfc2217_codec.h"

namespace quillmate::rfc2217 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the reader has produced so far: payload for the serial side, and answers owed to the
// server. ServerReader::read appends to both, so one Read can gather the results of many calls.
struct Read {
    Bytes data, reply;
};

// The reader fed one byte at a time, as a slow network would hand them over.
Read readByteByByte(ServerReader& reader, const Bytes& in) {
    Read r;
    for (const std::uint8_t byte : in) reader.read(std::span(&byte, 1), r.data, r.reply);
    return r;
}

TEST(Rfc2217, DataKeepsEveryByteValueBothWays) {
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
    Bytes wire;
    appendData(wire, all);
    EXPECT_EQ(wire.size(), 257u);  // one 255, doubled
    EXPECT_EQ(Bytes(wire.end() - 2, wire.end()), (Bytes{255, 255}));
    // A reader carries its parsing state between calls, so the two ways of feeding it each need a
    // fresh one.
    ServerReader whole, pieces;
    Read r;
    whole.read(wire, r.data, r.reply);
    EXPECT_EQ(r.data, all);
    EXPECT_EQ(readByteByByte(pieces, wire).data, all);
}

TEST(Rfc2217, CommandsAreExactOnTheWire) {
    Bytes out;
    appendSetBaudrate(out, 250000);
    // The rate goes out as four bytes, highest first: 250000 is 0x0003D090, hence 00 03 D0 90.
    EXPECT_EQ(out, (Bytes{kIac, kSb, 44, 1, 0x00, 0x03, 0xD0, 0x90, kIac, kSe}));
    out.clear();
    appendSetBaudrate(out, 0x0000FF00);  // a 255 inside the value is doubled
    EXPECT_EQ(out, (Bytes{kIac, kSb, 44, 1, 0x00, 0x00, 0xFF, 0xFF, 0x00, kIac, kSe}));
    out.clear();
    // Six separate subnegotiations in a fixed order, each closed by its own kIac, kSe.
    appendLineSettings(out);
    EXPECT_EQ(out, (Bytes{kIac, kSb, 44, 2, 8, kIac, kSe, kIac, kSb, 44, 3, 1, kIac, kSe, kIac, kSb, 44, 4, 1, kIac, kSe,
                          kIac, kSb, 44, 5, 1, kIac, kSe, kIac, kSb, 44, 5, 9, kIac, kSe, kIac, kSb, 44, 5, 12, kIac, kSe}));
    // Options 0 and 3 are asked for in both directions, option 44 only as something this side will
    // do.
    EXPECT_EQ(greeting(), (Bytes{kIac, kWill, 0, kIac, kDo, 0, kIac, kWill, 3, kIac, kDo, 3, kIac, kWill, 44}));
}

TEST(Rfc2217, NegotiationIsAnsweredOnceAndOnlyWhatASerialLineNeedsIsTaken) {
    struct Row {
        const char* what;
        Bytes server;
        Bytes reply;
        bool agreed;
    };
    for (const Row& row : {
             // These are answers to the greeting, so replying to them again could set off an
             // endless exchange.
             Row{"the server agrees to everything offered", {kIac, kDo, 0, kIac, kWill, 0, kIac, kDo, 3, kIac, kWill, 3, kIac, kDo, 44}, {}, true},
             Row{"an echo is refused", {kIac, kWill, 1}, {kIac, kDont, 1}, false},
             Row{"a terminal type is not offered", {kIac, kDo, 24}, {kIac, kWont, 24}, false},
             Row{"binary switched off once, answered once", {kIac, kDont, 0, kIac, kDont, 0}, {kIac, kWont, 0}, false},
             Row{"binary off, then on again", {kIac, kWont, 0, kIac, kWill, 0}, {kIac, kDont, 0, kIac, kDo, 0}, false},
             Row{"a server that refuses the com port option", {kIac, kDont, 44}, {}, false},
         }) {
        ServerReader reader;
        const Read r = readByteByByte(reader, row.server);
        EXPECT_EQ(r.reply, row.reply) << row.what;
        EXPECT_TRUE(r.data.empty()) << row.what;
        EXPECT_EQ(reader.comPortAgreed(), row.agreed) << row.what;
    }
    // comPortAgreed() is also false while no answer has come, so a refusal needs its own flag.
    ServerReader refusing;
    readByteByByte(refusing, {kIac, kDont, 44});
    EXPECT_TRUE(refusing.comPortRefused());
}

TEST(Rfc2217, SubnegotiationsNeverReachTheDataAndStayBounded) {
    ServerReader reader;
    // The doubled 255 inside the value must be read as one byte and not as the start of the
    // closing kIac, kSe.
    Bytes in = {'a', kIac, kSb, 44, 101, 0x00, 0x00, 0xFF, 0xFF, 0x00, kIac, kSe, 'b'};  // rate 0xFF00 confirmed
    in.insert(in.end(), {kIac, kSb, 44, 106});
    in.insert(in.end(), 100000, 'x');  // a server that never ends its subnegotiation for long
    // Data must flow again right after the long subnegotiation, and a two-byte command between c
    // and d must vanish whole.
    in.insert(in.end(), {kIac, kSe, 'c', kIac, 241 /* NOP */, 'd'});
    const Read r = readByteByByte(reader, in);
    EXPECT_EQ(r.data, (Bytes{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(reader.confirmedRate(), 0xFF00u);
}

}  // namespace
}  // namespace quillmate::rfc2217
