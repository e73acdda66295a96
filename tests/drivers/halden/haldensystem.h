#pragma once

// A private system for the outside maker's headset drivers, with the stand-in runtime as the
// maker's runtime on the loader's path.

#include "libovr/haldencontrol.h"
#include "support/system/runningsystem.h"

#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

class HaldenSystem : public support::StoppedSystem {
protected:
    /// The runtime from that folder below the tests' folder.
    explicit HaldenSystem(const std::string& sRuntimeFolder) {
        SetSetting("driver_null", "enable", false);
        SetSetting("lumetra", "startCompositorFromAppLaunch", false);
        SetSetting("lumetra", "startDashboardFromAppLaunch", false);
        UseRuntimeFrom(support::BuildPath(sRuntimeFolder));
        SetVariable("LUMETRA_SYSTEM_ROOT", Root());
        std::filesystem::create_directories(Root());
    }
    ~HaldenSystem() override { vr::VR_ShutdownInternal(); }

    /// The system's root, under which the USB devices are.
    std::string Root() const { return TempPath("root"); }

    void PlugIn(uint16_t usProduct) {
        const std::string sDevice = Root() + "/sys/bus/usb/devices/1-1";
        char rchProduct[8];
        std::snprintf(rchProduct, sizeof(rchProduct), "%04x\n", usProduct);
        support::WriteFile(sDevice + "/idVendor", "2833\n");
        support::WriteFile(sDevice + "/idProduct", rchProduct);
        support::WriteFile(sDevice + "/bDeviceClass", "00\n");
    }

    /// The loader finds the runtime in that folder only; empty: nowhere. The system's own
    /// libraries stay on its path, for a copy of the runtime that lies elsewhere.
    void UseRuntimeFrom(const std::string& sFolder) {
        const std::string sOwn = support::RuntimePath("bin/linux64");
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

    std::optional<CHaldenControl> m_control = CHaldenControl::Open();
};
