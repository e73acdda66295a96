#pragma once

#include "support/gpu/gpulog.h"
#include "support/logcapture.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/sharedstate/compositorstate.h"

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
        InitInterfaceContext(
            [](const char* pchVersion) { return vr::VR_GetGenericInterface(pchVersion, nullptr); },
            true);
        ASSERT_TRUE(m_state.Init());
    }

    support::CGpuLog m_validation;
    support::CLogCapture m_log;
    CSharedBlock<CompositorSharedState_t> m_state;
};
