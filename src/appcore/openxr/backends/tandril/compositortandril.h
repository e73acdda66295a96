#pragma once

#include "appcore/openxr/backends/compositor.h"
#include "appcore/openxr/backends/tandril/layeroverlays.h"

#include <thread>

class CSceneMixerClient;

/// The back-end that shows frames through the compositor process, as any scene application does:
/// the first projection layer is the scene, and every other layer an overlay.
class CQxrCompositorTandril final : public CQxrCompositor {
public:
    explicit CQxrCompositorTandril(CQxrSession& session);

    XrResult OnSessionCreated() override;
    void OnSessionDestroyed() override;
    XrResult WaitFrame(CFrameData& frame, const CFrameData& previous, XrFrameState& state) override;
    XrResult BeginFrame(CFrameData& frame) override;
    XrResult EndFrame(CFrameData& frame, const XrFrameEndInfo& info) override;

private:
    struct Prediction_t {
        uint32_t unVsyncIndex = 0;
        XrTime nDisplayTime = 0;
        XrDuration nPeriod = 0;
    };

    void WaitGetPoses();
    Prediction_t Predict(bool bSplitThreads);
    XrResult ComposeLayerProjection(CFrameData& frame, const XrCompositionLayerBaseHeader& header,
                                    XrTime nDisplayTime, bool bScene);
    XrResult ComposeLayerQuad(CFrameData& frame, const XrCompositionLayerBaseHeader& header,
                              XrTime nDisplayTime);
    void SubmitBlankFrame();

    IXrBindingTandril& m_binding;
    CSceneMixerClient& m_client;
    XrDuration m_nNanosecondsPerFrame = 1;

    /// Guards the rest, and the client's frames, which expect a single thread. It is taken after
    /// the binding's lock.
    std::mutex m_mutex;
    /// When these differ, BeginFrame waits for the compositor in place of WaitFrame, since that
    /// wait uses the application's graphics device.
    std::thread::id m_waitThread, m_beginThread;
    bool m_bHavePoses = true;
    CLayerOverlays m_overlays;
};
