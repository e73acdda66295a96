#pragma once

#include "support/gpu/gpulog.h"
#include "support/logcapture.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/sharedstate/compositorstate.h"

#include <string_view>

/// A system without a compositor, in whose place the test's process has the runtime's interfaces.
class CompositorProcess : public support::StoppedSystem {
protected:
    ~CompositorProcess() override {
        ClearInterfaceContext();
        vr::VR_ShutdownInternal();
    }

    void Connect() {
        StartSystem();
        ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
        // The overlay interfaces would connect this process to a compositor; it stands in for one.
        InitInterfaceContext(
            [](const char* pchVersion) -> void* {
                if (IsOverlayInterface(pchVersion))
                    return nullptr;
                return vr::VR_GetGenericInterface(pchVersion, nullptr);
            },
            true);
        ASSERT_TRUE(m_state.Init());
    }

    static bool IsOverlayInterface(std::string_view svVersion) {
        return svVersion.starts_with("IVROverlay");
    }

    support::CGpuLog m_validation;
    support::CLogCapture m_log;
    CSharedBlock<CompositorSharedState_t> m_state;
};
