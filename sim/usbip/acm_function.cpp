// The USBSER family: a CDC-ACM function, as Linux's cdc_acm and Windows' usbser.sys drive it.
#include <algorithm>

#include "os/byte_order.h"
#include "sim/usbip/usb_serial_function.h"

namespace quillmate::sim::usbip {
namespace {

// pid.codes' vendor id with its product id for tests: a simulator is no one's product.
constexpr std::uint16_t kVendor = 0x1209, kProduct = 0x0001;
constexpr std::uint8_t kSetLineCoding = 0x20, kGetLineCoding = 0x21, kSetControlLineState = 0x22, kSendBreak = 0x23;
// Direction in bit 7, class type in bits 5 and 6, interface as recipient: 0x21 goes to the device,
// 0xA1 is the same with bit 7 set for the reply.
constexpr std::uint8_t kClassInterfaceOut = 0x21, kClassInterfaceIn = 0xA1;

// Keeps no state of its own: the line settings live in the base class's line_, and each accepted
// change goes through countLineRequest so that a user of the class can notice it.
class AcmFunction final : public UsbSerialFunction {
public:
    explicit AcmFunction(std::string serial) : UsbSerialFunction(UsbFamily::acm, std::move(serial)) {}

    std::vector<std::uint8_t> deviceDescriptor() const override { return deviceDescriptorOf(0x02, kVendor, kProduct, 0x0100); }

    // The interface count given to configurationOf must match the two interface descriptors in the
    // body. The body is 58 bytes, so with the 9-byte header the host reads 67.
    std::vector<std::uint8_t> configurationDescriptor() const override {
        static constexpr std::uint8_t body[] = {
            // Communication interface: ACM, AT commands; its notification endpoint.
            9, 4, 0, 0, 1, 0x02, 0x02, 0x01, 0,
            5, 0x24, 0x00, 0x10, 0x01,  // header, CDC 1.10
            5, 0x24, 0x01, 0x00, 0x01,  // call management: none, data on interface 1
            4, 0x24, 0x02, 0x02,        // ACM: line coding and serial state
            5, 0x24, 0x06, 0x00, 0x01,  // union: interface 0 controls interface 1
            7, 5, kInterruptIn, 0x03, 8, 0, 16,
            // Data interface: bulk both ways.
            9, 4, 1, 0, 2, 0x0A, 0x00, 0x00, 0,
            7, 5, kBulkIn, 0x02, kMaxPacket, 0, 0,
            7, 5, kBulkOut, 0x02, kMaxPacket, 0, 0};
        return configurationOf(2, body);
    }

    // Serial bytes travel bare, with no status bytes in front. With 100 bytes pending and a length
    // of 64, one call returns 64 and the next 36; with none pending the result is empty, which
    // means wait.
    std::vector<std::uint8_t> bulkIn(std::deque<std::uint8_t>& pending, std::size_t length) const override {
        const std::size_t n = std::min(length, pending.size());
        std::vector<std::uint8_t> out(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }

private:
    ControlReply familyRequest(const SetupPacket& setup, std::span<const std::uint8_t> outData) override {
        if (setup.requestType == kClassInterfaceOut && setup.request == kSetLineCoding) {
            // The coding is four bytes of rate, then stop bits, parity and data bits; this check
            // keeps the reads up to outData[6] in range. For example 00 C2 01 00 00 00 08 is
            // 115200 baud, 8N1.
            if (outData.size() < 7) return std::nullopt;
            static constexpr char kParities[] = {'N', 'O', 'E', 'M', 'S'};
            const std::uint8_t stop = outData[4], parity = outData[5], bits = outData[6];
            // All three codes are checked before line_ is touched, so a stalled request leaves the
            // old settings whole and is not counted.
            if (stop > 2 || parity > 4 || (bits != 5 && bits != 6 && bits != 7 && bits != 8 && bits != 16)) return std::nullopt;
            line_.rate = getU32LE(outData.subspan<0, 4>());
            line_.stopBits = stop == 0 ? 1 : stop == 1 ? 15 : 2;
            line_.parity = kParities[parity];
            line_.dataBits = bits;
            countLineRequest(false);
            return std::vector<std::uint8_t>{};
        }
        if (setup.requestType == kClassInterfaceIn && setup.request == kGetLineCoding) {
            // The inverse of the mapping above. The parity search always finds its letter, since
            // line_ starts at 'N' and takes other values from kParities. The defaults read back as
            // 80 25 00 00 00 00 08, which is 9600 8N1.
            std::vector<std::uint8_t> coding(7, 0);
            putU32LE(std::span(coding).subspan<0, 4>(), line_.rate);
            coding[4] = static_cast<std::uint8_t>(line_.stopBits == 1 ? 0 : line_.stopBits == 15 ? 1 : 2);
            coding[5] = static_cast<std::uint8_t>(std::string_view("NOEMS").find(line_.parity));
            coding[6] = static_cast<std::uint8_t>(line_.dataBits);
            return coding;
        }
        if (setup.requestType == kClassInterfaceOut && setup.request == kSetControlLineState) {
            // Both lines are set from every request, with no mask: 3 raises both, 1 raises DTR and
            // drops RTS.
            line_.dtr = (setup.value & 1) != 0;
            line_.rts = (setup.value & 2) != 0;
            countLineRequest(true);
            return std::vector<std::uint8_t>{};
        }
        // A break is acknowledged but changes nothing in line_ and is not counted.
        if (setup.requestType == kClassInterfaceOut && setup.request == kSendBreak) return std::vector<std::uint8_t>{};
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<UsbSerialFunction> makeAcmFunction(std::string serial) { return std::make_unique<AcmFunction>(std::move(serial)); }

}  // namespace quillmate::sim::usbip
