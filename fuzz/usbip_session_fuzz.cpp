// Whatever an importing kernel or tool sends the simulator's USB front, in pieces of any
// size, with device bytes arriving in between: the session never reads past what came, hands
// the device no more than came, and holds no more device bytes than it was given.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_peer.h"
#include "sim/usbip/usbip_session.h"

namespace {

using namespace quillmate::sim::usbip;

struct Device final : AttachedDevice {
    explicit Device(UsbFamily family) : function_(makeUsbSerialFunction(family, "QMSIM0001")) {}
    UsbSerialFunction& function() override { return *function_; }
    void hostBytes(std::span<const std::uint8_t> bytes) override { written += bytes.size(); }
    void lineSet(const LineState&) override {}
    std::unique_ptr<UsbSerialFunction> function_;
    std::size_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    Device acm(UsbFamily::acm), ftdi(UsbFamily::ftdi);
    UsbipSession session({ExportedDevice{2, &acm.function()}, ExportedDevice{3, &ftdi.function()}},
                         [&](std::size_t i) -> AttachedDevice* { return i == 0 ? static_cast<AttachedDevice*>(&acm) : &ftdi; });
    std::size_t sent = 0, offered = 0;
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeBool()) {
            const std::vector<std::uint8_t> device = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 200));
            offered += device.size();
            session.deviceBytes(device);
        } else {
            const std::vector<std::uint8_t> chunk = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(1, 96));
            sent += chunk.size();
            if (!session.receive(chunk)) break;
        }
        session.takeOutput();
    }
    QUILLMATE_FUZZ_CHECK(acm.written + ftdi.written <= sent);
    QUILLMATE_FUZZ_CHECK(session.waitingDeviceBytes() <= offered);
    return 0;
}
