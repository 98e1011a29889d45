/*
 * Answers the control requests that both device families share and builds the descriptors they
 * have in common. A setup packet is decoded by SetupPacket::from and handed to control, which
 * sends standard requests to standardRequest and the rest to the family's familyRequest, then
 * trims the reply to the length the host asked for. Descriptor requests come back to the derived
 * class through its virtual methods, which in turn use deviceDescriptorOf and configurationOf for
 * the common layout. A null reply means stall, while an empty one means success without data.
 */
#include "sim/usbip/usb_serial_function.h"

#include <algorithm>

#include "os/byte_order.h"

namespace quillmate::sim::usbip {
namespace {

constexpr std::uint8_t kGetStatus = 0, kClearFeature = 1, kSetFeature = 3, kGetDescriptor = 6, kGetConfiguration = 8,
                       kSetConfiguration = 9, kGetInterface = 10, kSetInterface = 11;
constexpr std::uint8_t kDeviceDescriptor = 1, kConfigurationDescriptor = 2, kStringDescriptor = 3;
constexpr std::uint16_t kEnglishUs = 0x0409;

// USB strings are UTF-16LE, so each ASCII character becomes itself and a zero byte. The first byte
// counts the whole descriptor: "Quillmate" has 9 characters and gives 20. One byte can describe at
// most 126 characters.
std::vector<std::uint8_t> stringDescriptorOf(const std::string& text) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(2 + 2 * text.size()), kStringDescriptor};
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

}  // namespace

std::unique_ptr<UsbSerialFunction> makeUsbSerialFunction(UsbFamily family, std::string serial) {
    return family == UsbFamily::acm ? makeAcmFunction(std::move(serial)) : makeFtdiFunction(std::move(serial));
}

// The 16-bit fields are little-endian here, as on the USB wire, even when the packet arrives
// inside a big-endian message.
SetupPacket SetupPacket::from(std::span<const std::uint8_t, 8> bytes) {
    return SetupPacket{bytes[0], bytes[1], getU16LE(bytes.subspan<2, 2>()), getU16LE(bytes.subspan<4, 2>()),
                       getU16LE(bytes.subspan<6, 2>())};
}

std::vector<std::uint8_t> UsbSerialFunction::deviceDescriptorOf(std::uint8_t deviceClass, std::uint16_t vendor,
                                                               std::uint16_t product, std::uint16_t release) {
    // The zeros at offsets 8 to 13 are placeholders for the three ids filled in below. The 1, 2, 3
    // near the end are string indexes and must agree with the cases in stringDescriptor; the last
    // 1 is the number of configurations.
    std::vector<std::uint8_t> d{18, kDeviceDescriptor, 0x00, 0x02, deviceClass, 0, 0, kMaxPacket, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1};
    putU16LE(std::span(d).subspan<8, 2>(), vendor);
    putU16LE(std::span(d).subspan<10, 2>(), product);
    putU16LE(std::span(d).subspan<12, 2>(), release);
    return d;
}

std::vector<std::uint8_t> UsbSerialFunction::configurationOf(std::uint8_t interfaces, std::span<const std::uint8_t> body) {
    // Bus-powered, 100 mA.
    std::vector<std::uint8_t> c(9 + body.size());
    const std::uint8_t header[9] = {9, kConfigurationDescriptor, 0, 0, interfaces, 1, 0, 0x80, 50};
    std::copy(std::begin(header), std::end(header), c.begin());
    std::copy(body.begin(), body.end(), c.begin() + 9);
    // The total length covers header and body, and can only be written once both are in place. A
    // host commonly reads the first 9 bytes to learn it, then asks again for the whole.
    putU16LE(std::span(c).subspan<2, 2>(), static_cast<std::uint16_t>(c.size()));
    return c;
}

ControlReply UsbSerialFunction::control(const SetupPacket& setup, std::span<const std::uint8_t> outData) {
    // Bits 5 and 6 hold the request type, zero being standard. 0x21 (class) and 0xC0 (vendor) both
    // leave a nonzero result and go to the family.
    ControlReply reply = (setup.requestType & 0x60) == 0 ? standardRequest(setup) : familyRequest(setup, outData);
    // An IN data stage never exceeds what the host asked for.
    if (reply && setup.deviceToHost() && reply->size() > setup.length) reply->resize(setup.length);
    return reply;
}

ControlReply UsbSerialFunction::standardRequest(const SetupPacket& setup) {
    switch (setup.request) {
    case kGetDescriptor: {
        const std::uint8_t type = static_cast<std::uint8_t>(setup.value >> 8), index = static_cast<std::uint8_t>(setup.value);
        if (type == kDeviceDescriptor) return deviceDescriptor();
        if (type == kConfigurationDescriptor && index == 0) return configurationDescriptor();
        if (type == kStringDescriptor) {
            std::vector<std::uint8_t> text = stringDescriptor(index);
            // An unknown index yields an empty vector, which has to become a stall here; passed
            // on, it would read as a successful empty answer.
            if (text.empty()) return std::nullopt;
            return text;
        }
        return std::nullopt;  // no device qualifier: a full-speed device
    }
    case kSetConfiguration:
        // Zero means unconfigured and 1 is the value configurationOf puts in its header. The
        // stored value is only reported back; no other request depends on it.
        if (setup.value > 1) return std::nullopt;
        configuration_ = static_cast<std::uint8_t>(setup.value);
        return std::vector<std::uint8_t>{};
    case kGetConfiguration:
        return std::vector<std::uint8_t>{configuration_};
    case kGetStatus:
        return std::vector<std::uint8_t>{0, 0};
    case kGetInterface:
        return std::vector<std::uint8_t>{0};
    case kSetInterface:
        // Interfaces have just alternate setting 0, which is also what kGetInterface reports.
        return setup.value == 0 ? ControlReply(std::vector<std::uint8_t>{}) : std::nullopt;
    case kClearFeature:
    case kSetFeature:
        return std::vector<std::uint8_t>{};
    default:
        return std::nullopt;
    }
}

std::vector<std::uint8_t> UsbSerialFunction::stringDescriptor(std::uint8_t index) const {
    switch (index) {
    // Index 0 is not text but the list of language ids, here a single one.
    case 0: {
        std::vector<std::uint8_t> languages{4, kStringDescriptor, 0, 0};
        putU16LE(std::span(languages).subspan<2, 2>(), kEnglishUs);
        return languages;
    }
    case 1:
        return stringDescriptorOf("Quillmate");
    case 2:
        return stringDescriptorOf(family_ == UsbFamily::acm ? "Simulated GPS receiver (CDC-ACM)" : "Simulated GPS receiver (FT232)");
    case 3:
        return stringDescriptorOf(serial_);
    default:
        return {};
    }
}

}  // namespace quillmate::sim::usbip
