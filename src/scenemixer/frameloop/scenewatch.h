#pragma once

#include "scenemixer/frameloop/frameloop.h"
#include "scenemixer/frameloop/timing/stalledscenefade.h"

/// Watches whether the scene application's frames keep coming. It fades a stalled scene as the
/// head moves away from it, tells the system that the application does not respond, and fades the
/// scene in when frames come (again). For the render thread.
class CSceneWatch {
public:
    explicit CSceneWatch(const FrameLoop_t& loop) : m_loop(loop) {}

    /// Once in each cycle. A frame that is only held up on purpose is not counted against it.
    void OnFrameWait(bool bGotFrame, bool bHeldUp = false);
    /// The frame that came is of no use.
    void CountAsTimedOut() { m_bTimedOut = true; }

    /// Cycles in a row without a frame.
    uint32_t GetTimedOutCount() const { return m_unTimedOutCount; }
    bool IsTimedOut() const { return m_bTimedOut; }
    /// In this cycle or the one before.
    bool IsMissingFrames() const { return m_bTimedOut || m_bWasTimedOut || IsNotResponding(); }
    bool IsNotResponding() const { return m_unTimedOutCount >= k_unNotRespondingCycles; }

    /// The head pose of the newest frame, in the application's origin.
    const vr::HmdMatrix34_t& GetRenderedHead() const { return m_xfRenderedHead; }
    void SetRenderedHead(const vr::HmdMatrix34_t& xfHead) { m_xfRenderedHead = xfHead; }

    /// Once in each cycle. Returns true when it has dropped the application's last frame.
    bool Update(const vr::HmdMatrix34_t& xfHead, bool bMissingFrames, float flFrameInterval);

    // For any thread.
    void RequestDropFrame() { m_dropFrame.Raise(); }
    /// The application has gone: its last frame is dropped once it has faded out.
    void MarkUnresponsive();

private:
    static constexpr uint32_t k_unNotRespondingCycles = 10;

    void HandleSceneFocus();
    /// Only a client of the compositor takes the scene focus, and gives it up as it leaves: a
    /// process id that another process wrote in its place would keep the application that is to
    /// have it out for good.
    bool IsHeldByClient(uint32_t unProcessId);
    void ReleaseFocus(uint32_t unProcessId);
    bool HasSuccessorTakenOver();
    bool DropFrameIfDue();
    void FadeStalledScene(const vr::HmdMatrix34_t& xfHead, float flFrameInterval);
    void ReportResponsiveness();

    const FrameLoop_t m_loop;

    uint32_t m_unTimedOutCount = 99; ///< Until its first frame, an application does not respond.
    bool m_bTimedOut = false;
    bool m_bWasTimedOut = false;
    /// An application misses frames until its first one, which may come before the first cycle:
    /// that cycle then fades the scene in, and is the first not to miss frames.
    bool m_bWasMissingFrames = true;
    CRequestFlag m_dropFrame;
    CRequestFlag m_dropFrameWhenHidden;
    CRequestFlag m_applicationGone;

    uint32_t m_unClientHolder = 0; ///< The last holder of the focus found to be a client.
    vr::HmdMatrix34_t m_xfRenderedHead = k_identityMatrix34;
    CStalledSceneFade m_fade;
};
