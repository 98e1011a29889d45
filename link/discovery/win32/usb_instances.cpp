#include "link/discovery/win32/usb_instances.h"

#include <vector>

#include "link/discovery/com_port_table.h"
#include "os/win32/win32_text.h"

namespace quillmate {
namespace {

// A registry key closed when it goes out of scope.
class OpenKey {
public:
    OpenKey(HKEY parent, const std::wstring& path) {
        if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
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

    std::wstring text(const wchar_t* value) const {
        wchar_t data[64] = {};
        DWORD type = 0, bytes = sizeof data - sizeof(wchar_t);
        if (!key_ || RegQueryValueExW(key_, value, nullptr, &type, reinterpret_cast<LPBYTE>(data), &bytes) != ERROR_SUCCESS ||
            type != REG_SZ)
            return {};
        return std::wstring(data, bytes / sizeof(wchar_t)).c_str();
    }

private:
    HKEY key_ = nullptr;
};

}  // namespace

std::map<int, UsbInstanceIdentity> usbIdentitiesByCom(HKEY root, const std::wstring& enumKey) {
    std::map<int, UsbInstanceIdentity> byCom;
    for (const wchar_t* bus : {L"USB", L"FTDIBUS"}) {
        const OpenKey busKey(root, enumKey + L"\\" + bus);
        for (const std::wstring& hardware : busKey.subkeys()) {
            const OpenKey hardwareKey(busKey.get(), hardware);
            for (const std::wstring& instance : hardwareKey.subkeys()) {
                const OpenKey parameters(hardwareKey.get(), instance + L"\\Device Parameters");
                const auto com = comNumberOfName(latin1Text(parameters.text(L"PortName")));
                const auto identity = usbIdentityOfInstance(latin1Text(std::wstring(bus) + L"\\" + hardware + L"\\" + instance));
                if (com && identity) byCom.emplace(*com, *identity);
            }
        }
    }
    return byCom;
}

}  // namespace quillmate
