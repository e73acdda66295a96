#pragma once

#include "appcore/openxr/backends/compositor.h"

/// The back-end of a session without graphics. It is focused from its beginning, never renders,
/// and does not pace its frames. It is begun only with a view configuration that the headset has,
/// since its frames end by that configuration's blend modes and its views are located by it.
class CQxrCompositorHeadless final : public CQxrCompositor {
public:
    using CQxrCompositor::CQxrCompositor;

    void OnSessionBegin() override;
    XrResult WaitFrame(CFrameData& frame, const CFrameData& previous, XrFrameState& state) override;
    XrResult BeginFrame(CFrameData&) override { return XR_SUCCESS; }
    XrResult EndFrame(CFrameData&, const XrFrameEndInfo&) override { return XR_SUCCESS; }
    void UpdateSessionState() override {}
};
