#pragma once

#include "scenemixer/output/headsetwindow.h"
#include "vrcommon/sharedstate/compositorstate.h"

#include <functional>

namespace vr {
class IVRDriverDirectInternal;
}

struct GraphicsDeviceInitParams_t {
    HeadsetWindow_t window;
    const CSharedBlock<CompositorSharedState_t>* pCompositorState = nullptr; ///< Required.
    vr::IVRDriverDirectInternal* pDriverDirect = nullptr; ///< Of a driver that composes by itself.
    uint32_t nWidth = 0;                                  ///< Of the headset's whole display.
    uint32_t nHeight = 0;
    float flPreferredRefreshRate = 90.0f;
    bool bHDR10 = false;
    bool bAchromaticDistortion = false;
    bool bRenderSystemLayerInDistortPass = false;
    /// Asked by the outputs' waits on the render thread, which end when it answers true.
    std::function<bool()> isQuitting = [] { return false; };
};
