#pragma once

// A private system for the outside maker's headset drivers, with the stand-in runtime as the
// maker's runtime on the loader's path.

#include "libovr/haldencontrol.h"
#include "support/system/runningsystem.h"

#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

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
    }
    ~HaldenSystem() override { vr::VR_ShutdownInternal(); }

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
