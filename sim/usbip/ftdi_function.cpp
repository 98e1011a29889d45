// The VCP family: an FT232R-style converter, as Linux's ftdi_sio drives it. Its requests are
// vendor requests; every bulk IN packet starts with two status bytes.
#include <algorithm>

#include "sim/usbip/usb_serial_function.h"

namespace quillmate::sim::usbip {
namespace {

// ftdi_sio takes a converter by these ids; 0x0600 in the device release makes it an FT232R.
constexpr std::uint16_t kVendor = 0x0403, kProduct = 0x6001, kRelease = 0x0600;
constexpr std::uint8_t kVendorOut = 0x40, kVendorIn = 0xC0;
constexpr std::uint8_t kReset = 0, kModemControl = 1, kSetFlowControl = 2, kSetBaudRate = 3, kSetData = 4,
                       kGetModemStatus = 5, kSetEventChar = 6, kSetErrorChar = 7, kSetLatencyTimer = 9,
                       kGetLatencyTimer = 10, kReadEeprom = 0x90;
// Modem status: bit 0 always set, CTS and DSR up. Line status: transmitter empty.
constexpr std::uint8_t kModemStatus = 0x01 | 0x10 | 0x20, kLineStatus = 0x60;

// The chip's clock divides to within a fraction of a percent of a standard rate (115200 comes
// out as 115385), which a UART at the standard rate takes without error.
unsigned rateTheReceiverHears(unsigned rate) {
    static constexpr unsigned kStandard[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 250000, 460800, 921600};
    for (const unsigned standard : kStandard)
        if (rate * 200ull >= standard * 199ull && rate * 200ull <= standard * 201ull) return standard;  // within 0.5 %
    return rate;
}

class FtdiFunction final : public UsbSerialFunction {
public:
    explicit FtdiFunction(std::string serial) : UsbSerialFunction(UsbFamily::ftdi, std::move(serial)) {}

    std::vector<std::uint8_t> deviceDescriptor() const override { return deviceDescriptorOf(0x00, kVendor, kProduct, kRelease); }

    std::vector<std::uint8_t> configurationDescriptor() const override {
        static constexpr std::uint8_t body[] = {9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2,
                                                7, 5, kBulkIn, 0x02, kMaxPacket, 0, 0,
                                                7, 5, kBulkOut, 0x02, kMaxPacket, 0, 0};
        return configurationOf(1, body);
    }

    // Packets of 64 bytes, each the two status bytes and up to 62 data bytes.
    std::vector<std::uint8_t> bulkIn(std::deque<std::uint8_t>& pending, std::size_t length) const override {
        std::vector<std::uint8_t> out;
        while (!pending.empty() && out.size() + 3 <= length) {
            const std::size_t n = std::min({pending.size(), kMaxPacket - 2, length - out.size() - 2});
            out.push_back(kModemStatus);
            out.push_back(kLineStatus);
            out.insert(out.end(), pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        }
        return out;
    }

private:
    ControlReply familyRequest(const SetupPacket& setup, std::span<const std::uint8_t>) override {
        const std::vector<std::uint8_t> done;
        if (setup.requestType == kVendorOut) {
            switch (setup.request) {
            case kModemControl:
                // The high byte says which of the two lines the low byte sets.
                if (setup.value & 0x0100) line_.dtr = (setup.value & 1) != 0;
                if (setup.value & 0x0200) line_.rts = (setup.value & 2) != 0;
                countLineRequest(true);
                return done;
            case kSetBaudRate:
                line_.rate = rateTheReceiverHears(ftdiRateOfDivisor(setup.value, setup.index));
                countLineRequest(false);
                return done;
            case kSetData: {
                static constexpr char kParities[] = {'N', 'O', 'E', 'M', 'S'};
                const int parity = (setup.value >> 8) & 7, stop = (setup.value >> 11) & 3;
                if (parity > 4 || stop > 2) return std::nullopt;
                line_.dataBits = setup.value & 0xFF;
                line_.parity = kParities[parity];
                line_.stopBits = stop == 0 ? 1 : stop == 1 ? 15 : 2;
                countLineRequest(false);
                return done;
            }
            case kReset:
            case kSetFlowControl:
            case kSetEventChar:
            case kSetErrorChar:
            case kSetLatencyTimer:
                return done;
            default:
                return std::nullopt;
            }
        }
        if (setup.requestType == kVendorIn) {
            switch (setup.request) {
            case kGetModemStatus:
                return std::vector<std::uint8_t>{kModemStatus, kLineStatus};
            case kGetLatencyTimer:
                return std::vector<std::uint8_t>{16};
            case kReadEeprom:
                return std::vector<std::uint8_t>{0, 0};  // a blank word: no pin set up as a GPIO
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<UsbSerialFunction> makeFtdiFunction(std::string serial) { return std::make_unique<FtdiFunction>(std::move(serial)); }

unsigned ftdiRateOfDivisor(std::uint16_t value, std::uint16_t index) {
    // The divisor in eighths: 14 bits of whole part, a 3-bit code for the eighths split
    // between the value's top two bits and the index's lowest.
    static constexpr unsigned kEighthsOfCode[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    constexpr unsigned kClockEighths = 3'000'000u * 8;
    if (value == 0 && (index & 1) == 0) return 3'000'000;
    if (value == 1 && (index & 1) == 0) return 2'000'000;
    const unsigned whole = value & 0x3FFF, code = (value >> 14) | ((index & 1u) << 2);
    const unsigned eighths = whole * 8 + kEighthsOfCode[code];
    return (kClockEighths + eighths / 2) / eighths;
}

}  // namespace quillmate::sim::usbip
