#pragma once

#include "appcore/openxr/actions/sessioninput.h"
#include "appcore/openxr/instance/instance.h"
#include "appcore/openxr/session/adaptivequality.h"
#include "appcore/openxr/session/conformance.h"
#include "appcore/openxr/session/frameloop.h"

class CQxrCompositor;
class IXrBinding;

/// An application's turn at the headset: its state machine, and the owner of its graphics binding,
/// back-end, frames, spaces and swapchains. An instance has one at most.
class CQxrSession final : public CQxrDispatchableHandle<CQxrSession, XrSession> {
public:
    static constexpr const char* k_pchClassName = "CQxrSession";

    CQxrSession(CQxrInstance& instance, std::unique_ptr<IXrBinding> pBinding);
    ~CQxrSession() override;

    /// Makes the process the scene application, and the session ready.
    XrResult Init(std::unique_ptr<CQxrCompositor> pCompositor);

    XrResult Begin(XrViewConfigurationType eType);
    XrResult RequestExit();
    XrResult End();

    CQxrInstance& GetInstance() const { return m_instance; }
    IXrBinding& GetBinding() const { return *m_pBinding; }
    CQxrCompositor& GetCompositor() const { return *m_pCompositor; }
    CQxrFrameLoop& GetFrames() { return m_frames; }
    CQxrSessionInput& GetInput() { return m_input; }
    CConformanceLink& GetConformanceLink() { return m_conformance; }

    /// Null unless the application may ask for recommended resolutions.
    CAdaptiveQuality* GetAdaptiveQuality() const { return m_pAdaptiveQuality.get(); }

    /// From xrBeginSession to xrEndSession.
    bool IsRunning() const { return m_bRunning; }
    XrViewConfigurationType GetViewConfigurationType() const { return m_eViewConfiguration; }
    XrSessionState GetState() const { return m_eState; }
    bool IsInState(std::initializer_list<XrSessionState> states) const;

    /// Held from looking at the state to changing it with the two operations below.
    [[nodiscard]] std::unique_lock<std::mutex> LockState() {
        return std::unique_lock(m_stateMutex);
    }

    /// Each transition is an event for the application.
    void TransitionState(XrSessionState eState);

    /// From any running state, through those in between.
    void StepToSynchronized();

    void QueueUserPresenceChanged(bool bPresent);

    std::atomic<bool> m_bPerformanceMetricsEnabled = false;

private:
    CQxrInstance& m_instance;
    const std::unique_ptr<IXrBinding> m_pBinding;
    std::unique_ptr<CQxrCompositor> m_pCompositor;
    CQxrFrameLoop m_frames{*this};
    CQxrSessionInput m_input{*this};
    CConformanceLink m_conformance;
    std::unique_ptr<CAdaptiveQuality> m_pAdaptiveQuality;
    bool m_bSceneApplication = false;

    std::mutex m_stateMutex;
    std::atomic<XrSessionState> m_eState = XR_SESSION_STATE_IDLE;
    std::atomic<bool> m_bRunning = false;
    std::atomic<XrViewConfigurationType> m_eViewConfiguration = XR_VIEW_CONFIGURATION_TYPE_MAX_ENUM;
};
