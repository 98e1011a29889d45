#include "link/discovery/win32/usb_instances.h"

#include "link/discovery/com_port_table.h"
#include "os/win32/registry_key.h"
#include "os/win32/win32_text.h"

namespace quillmate {
namespace {

// The FTDI bus driver's port records no location of its own: the USB device it sits on,
// named by the same ids and serial number, has it.
std::string ftdiDeviceLocation(const RegistryKey& usbBus, const UsbInstanceIdentity& identity) {
    if (identity.serial.empty()) return {};
    const std::string ids = "VID_" + identity.usbId.substr(0, 4) + "&PID_" + identity.usbId.substr(5);
    return RegistryKey(usbBus.get(), wideText(ids + "\\" + identity.serial)).text(L"LocationInformation");
}

}  // namespace

std::optional<std::vector<UsbSerialInstance>> usbSerialInstances(HKEY root, const std::wstring& enumKey) {
    const RegistryKey enumeration(root, enumKey);
    if (!enumeration.get()) return std::nullopt;
    const RegistryKey usbBus(enumeration.get(), L"USB");
    std::vector<UsbSerialInstance> found;
    for (const wchar_t* bus : {L"USB", L"FTDIBUS"}) {
        const RegistryKey busKey(enumeration.get(), bus);
        for (const std::wstring& hardware : busKey.subkeys()) {
            const RegistryKey hardwareKey(busKey.get(), hardware);
            for (const std::wstring& instance : hardwareKey.subkeys()) {
                const RegistryKey device(hardwareKey.get(), instance);
                const std::string path = latin1Text(std::wstring(bus) + L"\\" + hardware + L"\\" + instance);
                const auto com = comNumberOfName(RegistryKey(device.get(), L"Device Parameters").text(L"PortName"));
                const auto identity = usbIdentityOfInstance(path);
                if (!com || !identity) continue;
                UsbSerialInstance port{*identity, path, *com, device.text(L"Service"), device.text(L"LocationInformation")};
                if (port.location.empty() && std::wstring_view(bus) == L"FTDIBUS") port.location = ftdiDeviceLocation(usbBus, port);
                found.push_back(std::move(port));
            }
        }
    }
    return found;
}

std::map<int, UsbSerialInstance> usbInstancesByCom(HKEY root, const std::wstring& enumKey) {
    std::map<int, UsbSerialInstance> byCom;
    for (UsbSerialInstance& instance : usbSerialInstances(root, enumKey).value_or(std::vector<UsbSerialInstance>{}))
        byCom.emplace(instance.com, std::move(instance));
    return byCom;
}

}  // namespace quillmate
