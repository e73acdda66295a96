#pragma once

#include "scenemixer/output/compositorprocess.h"
#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/passes/composition.h"

/// Composes a frame on the device: text on the panel, or a black one.
inline void ComposeFrame(CGraphicsDevice& device, bool bText) {
    device.BeginFrame({});
    device.GetComposition().EndFrame();
    if (bText)
        device.GetComposition().DrawDebugText("8888");
}

/// The compositor's device in direct mode on the simulated panel.
class DirectModeProcess : public CompositorProcess {
protected:
    void SetUp() override {
        Connect();
        ASSERT_EQ(m_device.Init({.window = {.bDirectMode = true},
                                 .pCompositorState = &m_state,
                                 .nWidth = 1280,
                                 .nHeight = 720}),
                  vr::VRInitError_None);
    }

    CGraphicsDevice m_device;
};
