#include "driver_null/simulatedlinkbox.h"

#include "os/system.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct UsbDescription_t {
    const char* pchAddress;
    bool bHub;
    uint16_t usProductId;
    const char* pchProduct;
};

/// The box on port 9 of bus 1, the headset on the box's first port.
constexpr UsbDescription_t k_hub{"1-9", true, 0x2613, "Link Box Hub"};
constexpr UsbDescription_t k_headset{"1-9.1", false, 0x2300, "Onyxa HMD"};
constexpr uint16_t k_usOwnVendorId = 0x2432;
constexpr const char* k_pchHeadsetSerial = "SIM-HMD-0001";

bool WriteAttribute(const fs::path& folder, const char* pchName, const std::string& sValue) {
    std::ofstream file(folder / pchName, std::ios::trunc);
    file << sValue << '\n';
    return static_cast<bool>(file.flush());
}

std::string FourHexDigits(uint16_t usValue) {
    char rchText[5];
    snprintf(rchText, sizeof(rchText), "%04x", usValue);
    return rchText;
}

/// The device comes onto the bus whole: it is described beside the bus and then moved there.
bool Plug(const std::string& sDevicesFolder, const UsbDescription_t& device) {
    const fs::path folder = fs::path(sDevicesFolder) / device.pchAddress;
    const fs::path staging =
        fs::path(sDevicesFolder).parent_path() / (std::string(".plugging-") + device.pchAddress);
    std::error_code error;
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    const bool bDescribed =
        !error && WriteAttribute(staging, "bDeviceClass", device.bHub ? "09" : "00") &&
        WriteAttribute(staging, "idVendor", FourHexDigits(k_usOwnVendorId)) &&
        WriteAttribute(staging, "idProduct", FourHexDigits(device.usProductId)) &&
        WriteAttribute(staging, "product", device.pchProduct) &&
        (device.bHub || WriteAttribute(staging, "serial", k_pchHeadsetSerial));
    if (bDescribed) {
        fs::create_directories(folder.parent_path(), error);
        fs::remove_all(folder, error);
        fs::rename(staging, folder, error);
    }
    if (!bDescribed || error)
        fs::remove_all(staging, error);
    return bDescribed && fs::exists(folder);
}

bool Unplug(const std::string& sDevicesFolder, const UsbDescription_t& device) {
    std::error_code error;
    fs::remove_all(fs::path(sDevicesFolder) / device.pchAddress, error);
    return !error;
}

} // namespace

CSimulatedLinkBox::CSimulatedLinkBox() {
    if (os::GetSystemPath("").empty())
        return;
    const std::string sFolder = os::GetSystemPath("/sys/bus/usb/devices");
    if (Plug(sFolder, k_hub) && Plug(sFolder, k_headset)) {
        m_sDevicesFolder = sFolder;
        m_bTetherPluggedIn = true;
    }
}

CSimulatedLinkBox::~CSimulatedLinkBox() {
    if (!IsOnTheBus())
        return;
    Unplug(m_sDevicesFolder, k_headset);
    Unplug(m_sDevicesFolder, k_hub);
}

bool CSimulatedLinkBox::SetTetherPluggedIn(bool bPluggedIn) {
    if (!IsOnTheBus())
        return false;
    const bool bDone =
        bPluggedIn ? Plug(m_sDevicesFolder, k_headset) : Unplug(m_sDevicesFolder, k_headset);
    if (bDone)
        m_bTetherPluggedIn = bPluggedIn;
    return bDone;
}
