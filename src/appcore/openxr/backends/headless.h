#pragma once

#include "appcore/openxr/backends/compositor.h"

/// The back-end of a session without graphics. It is focused from its beginning, never renders,
/// and does not pace its frames.
class CQxrCompositorHeadless final : public CQxrCompositor {
public:
    using CQxrCompositor::CQxrCompositor;

    XrResult BeginSession(XrViewConfigurationType) override { return XR_SUCCESS; }
    void OnSessionBegin() override;
    XrResult WaitFrame(CFrameData& frame, const CFrameData& previous, XrFrameState& state) override;
    XrResult BeginFrame(CFrameData&) override { return XR_SUCCESS; }
    XrResult EndFrame(CFrameData&, const XrFrameEndInfo&) override { return XR_SUCCESS; }
    void UpdateSessionState() override {}
};
