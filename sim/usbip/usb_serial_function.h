#pragma once
// A simulated receiver as the USB device its host sees: the descriptors, the control requests
// of its family (a CDC-ACM function, or an FT232-style converter) and how its serial data
// travels in bulk transfers. No timing here: the simulated line keeps time itself.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmate::sim::usbip {

enum class UsbFamily { acm, ftdi };

// The eight bytes of a control transfer's setup stage, as USB lays them out.
struct SetupPacket {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    static SetupPacket from(std::span<const std::uint8_t, 8> bytes);
    bool deviceToHost() const { return (requestType & 0x80) != 0; }
};

// What the host has set on the line through the device.
struct LineState {
    unsigned rate = 9600;
    int dataBits = 8;
    char parity = 'N';  // N, O, E, M, S
    int stopBits = 1;   // 1, 2, or 15 for one and a half
    bool dtr = false;
    bool rts = false;
    bool operator==(const LineState&) const = default;
};

// One control request's outcome: the data stage of an IN request, nothing for an OUT one,
// or a stall (null) for a request the device does not take.
using ControlReply = std::optional<std::vector<std::uint8_t>>;

class UsbSerialFunction {
public:
    virtual ~UsbSerialFunction() = default;

    UsbFamily family() const { return family_; }
    const std::string& serialNumber() const { return serial_; }
    virtual std::vector<std::uint8_t> deviceDescriptor() const = 0;
    virtual std::vector<std::uint8_t> configurationDescriptor() const = 0;

    // ep0: standard requests here, the family's own in the family's part.
    ControlReply control(const SetupPacket& setup, std::span<const std::uint8_t> outData);

    static constexpr std::uint8_t kBulkIn = 0x81;
    static constexpr std::uint8_t kBulkOut = 0x02;
    static constexpr std::uint8_t kInterruptIn = 0x83;  // the ACM function's notifications
    static constexpr std::size_t kMaxPacket = 64;

    // One bulk IN transfer of at most `length` bytes, taking device bytes from `pending`;
    // empty when the transfer should wait for data.
    virtual std::vector<std::uint8_t> bulkIn(std::deque<std::uint8_t>& pending, std::size_t length) const = 0;

    const LineState& line() const { return line_; }
    // How many requests have set the line (rate, format or control lines), changed or not,
    // and whether the last one set the format or the control lines.
    unsigned lineRequests() const { return lineRequests_; }
    bool lastSetControlLines() const { return lastSetControlLines_; }

protected:
    UsbSerialFunction(UsbFamily family, std::string serial) : family_(family), serial_(std::move(serial)) {}
    virtual ControlReply familyRequest(const SetupPacket& setup, std::span<const std::uint8_t> outData) = 0;
    // Strings 1, 2 and 3 name the maker, the product and the serial number.
    static std::vector<std::uint8_t> deviceDescriptorOf(std::uint8_t deviceClass, std::uint16_t vendor, std::uint16_t product,
                                                        std::uint16_t release);
    // The configuration's own header ahead of its interfaces' descriptors.
    static std::vector<std::uint8_t> configurationOf(std::uint8_t interfaces, std::span<const std::uint8_t> body);
    // Every request that sets the line says so, whether it changed anything or not.
    void countLineRequest(bool controlLines) {
        ++lineRequests_;
        lastSetControlLines_ = controlLines;
    }
    LineState line_;

private:
    ControlReply standardRequest(const SetupPacket& setup);
    std::vector<std::uint8_t> stringDescriptor(std::uint8_t index) const;

    unsigned lineRequests_ = 0;
    bool lastSetControlLines_ = false;
    UsbFamily family_;
    std::string serial_;
    std::uint8_t configuration_ = 0;
};

std::unique_ptr<UsbSerialFunction> makeUsbSerialFunction(UsbFamily family, std::string serial);
// The two families' own parts (acm_function.cpp, ftdi_function.cpp).
std::unique_ptr<UsbSerialFunction> makeAcmFunction(std::string serial);
std::unique_ptr<UsbSerialFunction> makeFtdiFunction(std::string serial);

// The rate an FT232R (or FT232BM) runs at for the divisor in a SET_BAUD_RATE request's
// value and index: 3 MHz over a divisor with eighths.
unsigned ftdiRateOfDivisor(std::uint16_t value, std::uint16_t index);

}  // namespace quillmate::sim::usbip
