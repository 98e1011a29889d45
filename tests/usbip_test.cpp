// The simulator's USB front: USB/IP's management and URB exchanges as Linux's usbip tool and
// vhci driver speak them, and the two device families' requests and bulk framing.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "os/byte_order.h"
#include "sim/usbip/usbip_session.h"

namespace quillmate::sim::usbip {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t u32(const Bytes& b, std::size_t at) { return getU32BE(std::span(b).subspan(at).first<4>()); }
std::uint16_t u16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

void put32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    putU32BE(std::span(b).last<4>(), v);
}

// A CMD_SUBMIT as vhci sends it: 48 bytes of header, then an OUT transfer's data.
Bytes submit(std::uint32_t seqnum, std::uint32_t devId, bool in, std::uint32_t endpoint, std::uint32_t length,
             std::array<std::uint8_t, 8> setup = {}, const Bytes& data = {}) {
    Bytes b;
    for (const std::uint32_t field : {1u, seqnum, devId, in ? 1u : 0u, endpoint, 0u, length, 0u, 0u, 0u}) put32(b, field);
    b.insert(b.end(), setup.begin(), setup.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes unlink(std::uint32_t seqnum, std::uint32_t devId, std::uint32_t victim) {
    Bytes b;
    for (const std::uint32_t field : {2u, seqnum, devId, 0u, 0u, victim}) put32(b, field);
    b.resize(48, 0);
    return b;
}

std::array<std::uint8_t, 8> setupOf(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                    std::uint16_t length) {
    return {type, request, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(index),
            static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
}

// A RET_SUBMIT read back: seqnum, status, data.
struct Reply {
    std::uint32_t command, seqnum;
    std::int32_t status;
    Bytes data;
};
// outSeqnums: the writes among them, whose replies carry a length but no data.
std::vector<Reply> replies(const Bytes& out, std::set<std::uint32_t> outSeqnums = {}) {
    std::vector<Reply> list;
    for (std::size_t at = 0; at + 48 <= out.size();) {
        Reply r{u32(out, at), u32(out, at + 4), static_cast<std::int32_t>(u32(out, at + 20)), {}};
        const std::uint32_t actual = r.command == 3 ? u32(out, at + 24) : 0;
        at += 48;
        if (!outSeqnums.contains(r.seqnum) && r.command == 3 && at + actual <= out.size()) {
            r.data.assign(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + actual));
            at += actual;
        }
        list.push_back(r);
    }
    return list;
}

struct FakeDevice final : AttachedDevice {
    explicit FakeDevice(UsbFamily family) : function_(makeUsbSerialFunction(family, "QMSIM0001")) {}
    UsbSerialFunction& function() override { return *function_; }
    void hostBytes(std::span<const std::uint8_t> bytes) override { written.insert(written.end(), bytes.begin(), bytes.end()); }
    void lineSet(const LineState& line) override { lines.push_back(line); }
    std::unique_ptr<UsbSerialFunction> function_;
    Bytes written;
    std::vector<LineState> lines;
};

// Two receivers on offer, an ACM one as 1-1 and an FTDI one as 1-2.
struct Exporter {
    FakeDevice acm{UsbFamily::acm}, ftdi{UsbFamily::ftdi};
    bool taken[2] = {false, false};
    UsbipSession session{{ExportedDevice{2, &acm.function()}, ExportedDevice{3, &ftdi.function()}}, [this](std::size_t i) -> AttachedDevice* {
                             if (taken[i]) return nullptr;
                             taken[i] = true;
                             return i == 0 ? static_cast<AttachedDevice*>(&acm) : &ftdi;
                         }};
};

constexpr std::uint32_t kAcmDevId = 0x10002, kFtdiDevId = 0x10003;

TEST(UsbipSession, TheDeviceListNamesEachDeviceWithItsIdsAndInterfacesThenCloses) {
    Exporter exporter;
    EXPECT_FALSE(exporter.session.receive(Bytes{0x01, 0x11, 0x80, 0x05, 0, 0, 0, 0}));
    const Bytes out = exporter.session.takeOutput();
    ASSERT_EQ(out.size(), 12u + (312 + 2 * 4) + (312 + 1 * 4));
    EXPECT_EQ(u16(out, 0), 0x0111);
    EXPECT_EQ(u16(out, 2), 0x0005);
    EXPECT_EQ(u32(out, 8), 2u);
    const std::size_t first = 12, second = 12 + 312 + 8;
    EXPECT_STREQ(reinterpret_cast<const char*>(&out[first + 256]), "1-1");
    EXPECT_EQ(u32(out, first + 288), 1u);      // bus
    EXPECT_EQ(u32(out, first + 292), 2u);      // device
    EXPECT_EQ(u32(out, first + 296), 2u);      // full speed
    EXPECT_EQ(u16(out, first + 300), 0x1209);  // vendor
    EXPECT_EQ(out[first + 311], 2);            // interfaces: communication, data
    EXPECT_EQ(Bytes(out.begin() + first + 312, out.begin() + first + 320), (Bytes{0x02, 0x02, 0x01, 0, 0x0A, 0, 0, 0}));
    EXPECT_STREQ(reinterpret_cast<const char*>(&out[second + 256]), "1-2");
    EXPECT_EQ(u16(out, second + 300), 0x0403);
    EXPECT_EQ(u16(out, second + 302), 0x6001);
    EXPECT_EQ(u16(out, second + 304), 0x0600);  // an FT232R to ftdi_sio
}

TEST(UsbipSession, ImportAttachesOneDeviceOnceAndItsControlRequestsMoveTheLine) {
    Exporter exporter;
    Bytes import{0x01, 0x11, 0x80, 0x03, 0, 0, 0, 0};
    import.resize(8 + 32, 0);
    std::memcpy(&import[8], "1-1", 3);
    Bytes request = import;
    // Split anywhere, as TCP may: the exchange is the same.
    ASSERT_TRUE(exporter.session.receive(std::span(request).first(5)));
    ASSERT_TRUE(exporter.session.receive(std::span(request).subspan(5)));
    Bytes out = exporter.session.takeOutput();
    ASSERT_EQ(out.size(), 8u + 312);
    EXPECT_EQ(u32(out, 4), 0u);
    EXPECT_TRUE(exporter.session.attached());

    // The device descriptor, cut to the 8 bytes asked first, then whole.
    exporter.session.receive(submit(1, kAcmDevId, true, 0, 8, setupOf(0x80, 6, 0x0100, 0, 8)));
    exporter.session.receive(submit(2, kAcmDevId, true, 0, 64, setupOf(0x80, 6, 0x0100, 0, 64)));
    // 250000 bit/s 8N1, then DTR and RTS up, then a request no ACM function takes.
    const Bytes coding{0x90, 0xD0, 0x03, 0x00, 0, 0, 8};
    exporter.session.receive(submit(3, kAcmDevId, false, 0, 7, setupOf(0x21, 0x20, 0, 0, 7), coding));
    exporter.session.receive(submit(4, kAcmDevId, false, 0, 0, setupOf(0x21, 0x22, 3, 0, 0)));
    exporter.session.receive(submit(5, kAcmDevId, false, 0, 0, setupOf(0x40, 0x03, 12, 0, 0)));
    const auto r = replies(exporter.session.takeOutput(), {3, 4, 5});
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].data.size(), 8u);
    ASSERT_EQ(r[1].data.size(), 18u);
    EXPECT_EQ(r[1].data[8] | (r[1].data[9] << 8), 0x1209);
    EXPECT_EQ(r[2].status, 0);
    EXPECT_EQ(r[4].status, -32);  // a stall
    ASSERT_EQ(exporter.acm.lines.size(), 2u);
    EXPECT_EQ(exporter.acm.lines[0].rate, 250000u);
    EXPECT_FALSE(exporter.acm.lines[0].dtr);
    EXPECT_TRUE(exporter.acm.lines[1].dtr && exporter.acm.lines[1].rts);

    // A second importer of the same device is turned away.
    UsbipSession second({ExportedDevice{2, &exporter.acm.function()}}, [](std::size_t) { return nullptr; });
    EXPECT_FALSE(second.receive(import));
    EXPECT_EQ(u32(second.takeOutput(), 4), 1u);
}

// vhci's sysfs attach skips the import: the first URB's devid names the device.
TEST(UsbipSession, BulkDataBothWaysAndAnUnlinkedReadIsNeverCompleted) {
    for (const UsbFamily family : {UsbFamily::acm, UsbFamily::ftdi}) {
        Exporter exporter;
        const std::uint32_t devId = family == UsbFamily::acm ? kAcmDevId : kFtdiDevId;
        FakeDevice& device = family == UsbFamily::acm ? exporter.acm : exporter.ftdi;
        const Bytes written{'&', 'A', '\r', '\n'};
        ASSERT_TRUE(exporter.session.receive(submit(1, devId, false, 2, 4, {}, written)));
        ASSERT_TRUE(exporter.session.receive(submit(2, devId, true, 1, 512)));
        ASSERT_TRUE(exporter.session.receive(submit(3, devId, true, 1, 512)));
        auto r = replies(exporter.session.takeOutput(), {1});
        ASSERT_EQ(r.size(), 1u);  // the write only: the reads wait for data
        EXPECT_EQ(device.written, written);
        ASSERT_TRUE(exporter.session.receive(unlink(4, devId, 2)));
        Bytes answer(100);
        for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(i);
        exporter.session.deviceBytes(answer);
        r = replies(exporter.session.takeOutput());
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].command, 4u);
        EXPECT_EQ(r[0].status, -104);  // unlinked before it completed
        EXPECT_EQ(r[1].seqnum, 3u);
        Bytes expected = answer;
        if (family == UsbFamily::ftdi) {
            // Two status bytes ahead of every 62 data bytes.
            expected = {0x31, 0x60};
            expected.insert(expected.end(), answer.begin(), answer.begin() + 62);
            expected.insert(expected.end(), {0x31, 0x60});
            expected.insert(expected.end(), answer.begin() + 62, answer.end());
        }
        EXPECT_EQ(r[1].data, expected);
        EXPECT_EQ(exporter.session.waitingDeviceBytes(), 0u);
    }
}

TEST(UsbipSession, MalformedStreamsCloseTheConnection) {
    struct Row {
        const char* what;
        Bytes bytes;
    };
    Bytes isochronous = submit(1, kAcmDevId, true, 1, 64);
    putU32BE(std::span(isochronous).subspan<32, 4>(), 8);
    for (const Row& row : {Row{"an unknown management code", {0x01, 0x11, 0x80, 0x07, 0, 0, 0, 0}},
                           Row{"another protocol version", {0x01, 0x06, 0x80, 0x05, 0, 0, 0, 0}},
                           Row{"an unknown device", submit(1, 0x10009, true, 1, 64)},
                           Row{"an OUT transfer past the limit", submit(1, kAcmDevId, false, 2, UsbipSession::kMostTransfer + 1)},
                           Row{"an isochronous transfer", isochronous}}) {
        Exporter exporter;
        EXPECT_FALSE(exporter.session.receive(row.bytes)) << row.what;
    }
}

// The divisors ftdi_sio computes for an FT232R (3 MHz in eighths, the fraction's code split
// over value and index) give back the rates the program uses, exactly; 115200 is what the
// chip makes of it.
TEST(FtdiDivisor, TheDriversDivisorsDecodeToTheRatesThatWereAsked) {
    static constexpr unsigned char kCodeOfEighths[8] = {0, 3, 2, 4, 1, 5, 6, 7};
    for (const unsigned rate : {300u, 4800u, 9600u, 38400u, 250000u}) {
        const unsigned eighths = (48'000'000u + rate) / (2 * rate);
        const unsigned divisor = (eighths >> 3) | (unsigned{kCodeOfEighths[eighths & 7]} << 14);
        EXPECT_EQ(ftdiRateOfDivisor(static_cast<std::uint16_t>(divisor), static_cast<std::uint16_t>(divisor >> 16)), rate) << rate;
    }
    EXPECT_EQ(ftdiRateOfDivisor(26, 0), 115385u);
    const auto ftdi = makeUsbSerialFunction(UsbFamily::ftdi, "QMSIM0001");
    ASSERT_TRUE(ftdi->control(SetupPacket{0x40, 3, 26, 0, 0}, {}).has_value());
    EXPECT_EQ(ftdi->line().rate, 115200u);  // as a UART at 115200 hears it
    EXPECT_EQ(ftdiRateOfDivisor(0, 0), 3'000'000u);
    EXPECT_EQ(ftdiRateOfDivisor(1, 0), 2'000'000u);
}

}  // namespace
}  // namespace quillmate::sim::usbip
