#pragma once
// quillmate-sim's USB front: simulated receivers served as USB devices over USB/IP on TCP, so
// that a Linux kernel (a QEMU guest's, or the user's own through `usbip attach`) drives them
// with its real cdc_acm and ftdi_sio drivers. Each device keeps its own line time; the line
// codings and modem-control requests the driver sends drive the simulated line. Closing a
// connection is an unplug; the next attach plugs the receiver back in.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/linux/unique_fd.h"
#include "sim/receiver_config.h"
#include "sim/usbip/usb_serial_function.h"

namespace quillmate::sim {

class UsbipServer {
public:
    struct Device {
        usbip::UsbFamily family = usbip::UsbFamily::acm;
        ReceiverConfig config;
    };
    // say: one line for the user (attach, detach, each line-setting change with its time).
    UsbipServer(std::vector<Device> devices, std::function<void(const std::string&)> say);
    ~UsbipServer();

    // Listens on 127.0.0.1:port (0: any free port); false with the reason when it cannot.
    bool listen(std::uint16_t port, std::string& problem);
    std::uint16_t port() const { return port_; }
    // The bus ids on offer, for `usbip attach -b`.
    std::vector<std::string> busIds() const;
    // Serves connections until stop becomes true.
    void serve(const std::atomic<bool>& stop);

private:
    struct Plugged;
    void serveConnection(UniqueFd socket, const std::atomic<bool>& stop);

    std::function<void(const std::string&)> say_;
    Nanos start_;  // every device's line time counts from here
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::vector<std::unique_ptr<Plugged>> devices_;
    std::mutex mutex_;  // which devices are attached
};

}  // namespace quillmate::sim
