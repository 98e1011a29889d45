#include "link/discovery/win32/usb_instances.h"

#include "link/discovery/com_port_table.h"
#include "os/win32/win32_text.h"

namespace quillmate {
namespace {

// A registry key closed when it goes out of scope.
class OpenKey {
public:
    OpenKey(HKEY parent, const std::wstring& path) {
        if (!parent || RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~OpenKey() {
        if (key_) RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return key_; }

    std::vector<std::wstring> subkeys() const {
        std::vector<std::wstring> names;
        for (DWORD index = 0; key_; ++index) {
            wchar_t name[256];
            DWORD length = 256;
            if (RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        return names;
    }

    std::string text(const wchar_t* value) const {
        wchar_t data[256] = {};
        DWORD type = 0, bytes = sizeof data - sizeof(wchar_t);
        if (!key_ || RegQueryValueExW(key_, value, nullptr, &type, reinterpret_cast<LPBYTE>(data), &bytes) != ERROR_SUCCESS ||
            type != REG_SZ)
            return {};
        return latin1Text(std::wstring(data, bytes / sizeof(wchar_t)).c_str());
    }

private:
    HKEY key_ = nullptr;
};

// The FTDI bus driver's port records no location of its own: the USB device it sits on,
// named by the same ids and serial number, has it.
std::string ftdiDeviceLocation(const OpenKey& usbBus, const UsbInstanceIdentity& identity) {
    if (identity.serial.empty()) return {};
    const std::string ids = "VID_" + identity.usbId.substr(0, 4) + "&PID_" + identity.usbId.substr(5);
    return OpenKey(usbBus.get(), wideText(ids + "\\" + identity.serial)).text(L"LocationInformation");
}

}  // namespace

std::optional<std::vector<UsbSerialInstance>> usbSerialInstances(HKEY root, const std::wstring& enumKey) {
    const OpenKey enumeration(root, enumKey);
    if (!enumeration.get()) return std::nullopt;
    const OpenKey usbBus(enumeration.get(), L"USB");
    std::vector<UsbSerialInstance> found;
    for (const wchar_t* bus : {L"USB", L"FTDIBUS"}) {
        const OpenKey busKey(enumeration.get(), bus);
        for (const std::wstring& hardware : busKey.subkeys()) {
            const OpenKey hardwareKey(busKey.get(), hardware);
            for (const std::wstring& instance : hardwareKey.subkeys()) {
                const OpenKey device(hardwareKey.get(), instance);
                const std::string path = latin1Text(std::wstring(bus) + L"\\" + hardware + L"\\" + instance);
                const auto com = comNumberOfName(OpenKey(device.get(), L"Device Parameters").text(L"PortName"));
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
