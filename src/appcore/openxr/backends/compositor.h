#pragma once

#include "outside/openxr.h"

class CFrameData;
class CQxrSession;

/// A session's back-end: it paces the frames, takes their layers to the display, and decides
/// whether the session is visible and focused.
///
/// WaitFrame may run on one thread while the other frame operations run on another.
class CQxrCompositor {
public:
    explicit CQxrCompositor(CQxrSession& session) : m_session(session) {}
    virtual ~CQxrCompositor() = default;

    virtual XrResult Init() { return XR_SUCCESS; }

    /// The process is the scene application from the first of these to the second.
    virtual XrResult OnSessionCreated() { return XR_SUCCESS; }
    virtual void OnSessionDestroyed() {}

    /// The first and the last step of xrBeginSession.
    virtual XrResult BeginSession(XrViewConfigurationType eType);
    virtual void OnSessionBegin() {}

    /// Fills the state, and the frame's vsync index and predicted display time.
    virtual XrResult WaitFrame(CFrameData& frame, const CFrameData& previous,
                               XrFrameState& state) = 0;
    virtual XrResult BeginFrame(CFrameData& frame) = 0;

    /// Under the binding's lock. The layer count and the blend mode have been checked, the layers
    /// have not.
    virtual XrResult EndFrame(CFrameData& frame, const XrFrameEndInfo& info) = 0;

    /// For a frame that was begun and will not be ended.
    virtual XrResult DiscardFrame(CFrameData&) { return XR_SUCCESS; }

    /// Moves the session between synchronized, visible and focused. Any thread may call it.
    virtual void UpdateSessionState();

protected:
    /// The display time to give a frame whose display was predicted for nPredicted: after the
    /// previous frame's, and never further ahead of now than any prediction reaches. A prediction
    /// made from what another process wrote over would otherwise hold every later frame at its
    /// time, for good.
    static XrTime FollowPrediction(XrTime nPredicted, const CFrameData& previous);

    /// The last step of EndFrame: a ready session is synchronized, and may become visible at once.
    void OnFrameEnded(bool bMayRender);

    CQxrSession& m_session;
};
