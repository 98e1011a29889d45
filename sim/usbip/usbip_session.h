#pragma once
// One USB/IP connection, as the exporting side speaks it: the management requests (list the
// exported devices, import one) and then the stream of URBs of the imported device. Linux's
// usbip tool imports first; an attach straight through vhci's sysfs file starts with URBs
// and names the device in each one's devid. Bytes in, bytes out: no sockets, no threads.
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sim/usbip/usb_serial_function.h"

namespace quillmate::sim::usbip {

// A device on offer: bus 1, device number devnum, bus id "1-<devnum - 1>".
struct ExportedDevice {
    std::uint32_t devnum = 2;
    const UsbSerialFunction* function = nullptr;  // descriptors only, for the device list
    std::string busId() const { return "1-" + std::to_string(devnum - 1); }
    std::uint32_t devId() const { return (1u << 16) | devnum; }
};

// The device side of an attached device, owned by whoever plays the receiver behind it.
class AttachedDevice {
public:
    virtual ~AttachedDevice() = default;
    virtual UsbSerialFunction& function() = 0;
    virtual void hostBytes(std::span<const std::uint8_t> bytes) = 0;  // bulk OUT data
    virtual void lineSet(const LineState& line) = 0;                 // after a request set it, changed or not
};

class UsbipSession {
public:
    // attach: the device at that index of `devices` for this connection; null when it is
    // taken (already attached elsewhere).
    UsbipSession(std::vector<ExportedDevice> devices, std::function<AttachedDevice*(std::size_t)> attach);

    // Bytes from the importing side; false once the connection must close (a protocol error,
    // or the end of a device-list exchange).
    bool receive(std::span<const std::uint8_t> bytes);
    // What to send now.
    std::vector<std::uint8_t> takeOutput();
    bool attached() const { return device_ != nullptr; }
    std::size_t attachedIndex() const { return attachedIndex_; }

    // Serial bytes from the device toward the host: they complete waiting bulk IN transfers.
    void deviceBytes(std::span<const std::uint8_t> bytes);
    std::size_t waitingDeviceBytes() const { return toHost_.size(); }

    // Largest OUT data stage taken in one URB; more is a protocol error.
    static constexpr std::uint32_t kMostTransfer = 1 << 16;

private:
    struct PendingIn {
        std::uint32_t seqnum;
        std::uint32_t length;
        bool notification;  // the ACM function's interrupt endpoint: never completed
    };
    bool handleManagement();
    bool handleUrb();
    void submitReply(std::uint32_t seqnum, std::int32_t status, std::span<const std::uint8_t> data, bool in);
    void completeWaitingIns();
    void appendDevice(const ExportedDevice& device, bool withInterfaces);

    std::vector<ExportedDevice> devices_;
    std::function<AttachedDevice*(std::size_t)> attach_;
    AttachedDevice* device_ = nullptr;
    std::size_t attachedIndex_ = 0;
    std::vector<std::uint8_t> in_;
    std::vector<std::uint8_t> out_;
    std::deque<PendingIn> waitingIns_;
    std::deque<std::uint8_t> toHost_;
    bool closed_ = false;
};

}  // namespace quillmate::sim::usbip
