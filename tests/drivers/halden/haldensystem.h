#pragma once

// A private system whose only driver is the outside maker's headset's, with the stand-in runtime
// as the maker's service and a USB root of the test's own.

#include "libovr/haldencontrol.h"
#include "support/system/runningsystem.h"
#include "support/waitfor.h"

#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"

#include "vrcore/environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

constexpr uint16_t k_usRiftProduct = 0x0137;
constexpr uint16_t k_usRiftSProduct = 0x0186;
constexpr char k_pchRuntimeFile[] = "LibOVRRT64_1.so";

/// A system whose only driver is the outside maker's headset's.
class HaldenSystem : public StoppedSystem {
protected:
    HaldenSystem() {
        SetSetting("driver_null", "enable", false);
        SetSetting("lumetra", "startCompositorFromAppLaunch", false);
        SetSetting("lumetra", "startDashboardFromAppLaunch", false);
        SetVariable("LUMETRA_SYSTEM_ROOT", Root());
        std::filesystem::create_directories(Root());
        UseRuntimeFrom(BuildPath("testbin/vendor/halden"));
    }
    ~HaldenSystem() override { vr::VR_ShutdownInternal(); }

    std::string Root() const { return TempPath("root"); }

    void PlugIn(uint16_t usProduct) {
        const std::string sDevice = Root() + "/sys/bus/usb/devices/1-1";
        char rchProduct[8];
        std::snprintf(rchProduct, sizeof(rchProduct), "%04x\n", usProduct);
        WriteFile(sDevice + "/idVendor", "2833\n");
        WriteFile(sDevice + "/idProduct", rchProduct);
        WriteFile(sDevice + "/bDeviceClass", "00\n");
    }

    /// The loader finds the runtime in that folder only; empty: nowhere. The system's own
    /// libraries stay on its path, for a copy of the runtime that lies elsewhere.
    void UseRuntimeFrom(const std::string& sFolder) {
        const std::string sOwn = RuntimePath("bin/linux64");
        SetVariable("LD_LIBRARY_PATH", sFolder.empty() ? sOwn : sFolder + ":" + sOwn);
    }

    template <class Change>
    void Control(Change&& change) {
        ASSERT_TRUE(m_control);
        m_control->With([&](HaldenControl_t& control) {
            change(control);
            return 0;
        });
    }

    void StartHalden() {
        StartSystem();
        ASSERT_TRUE(WaitForServerLog("version "));
    }

    /// The headset, plugged in and activated as device 0.
    void StartHeadsetAlone() {
        PlugIn(k_usRiftProduct);
        StartHalden();
        ASSERT_TRUE(WaitForServerLog("Device 0 is halden."));
        // Activation writes the play-area file before the devices that hang off the headset.
        ASSERT_TRUE(WaitForServerLog("Chaperone updated with universe ID"));
    }

    /// The same, and this process a client.
    void StartHeadset() {
        ASSERT_NO_FATAL_FAILURE(StartHeadsetAlone());
        ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
    }

    static vr::CPropertyAccessor Properties() {
        return vr::CPropertyAccessor(static_cast<vr::IVRProperties*>(
            vr::VR_GetGenericInterface(vr::IVRProperties_Version, nullptr)));
    }

    std::string ServerLog() const { return ReadFile(LogPath("trackhub.txt")); }

    std::vector<std::string> Dumps() const {
        std::vector<std::string> dumps;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(LogPath("dumps"), error))
            dumps.push_back(ReadFile(entry.path().string()));
        return dumps;
    }

    static size_t Count(const std::string& sText, std::string_view svPart) {
        size_t unCount = 0;
        for (size_t unAt = sText.find(svPart); unAt != std::string::npos;
             unAt = sText.find(svPart, unAt + svPart.size()))
            ++unCount;
        return unCount;
    }

    static std::string Refusal(const std::string& sSerial, const std::string& sError) {
        return "Could not activate pending device " + sSerial + ": " + sError;
    }

    std::optional<CHaldenControl> m_control = CHaldenControl::Open();
};

} // namespace support
