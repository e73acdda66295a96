#pragma once

#include "scenemixer/frameloop/timing/framerecordring.h"
#include "vrcommon/math/samplewindow.h"

#include <optional>

/// What the user has set for one application.
struct PacingOverrides_t {
    bool bForceMotionSmoothing = false;
    std::optional<int32_t> nFramesToThrottle;
    std::optional<int32_t> nAdditionalFramesToPredict;
};

struct PacingConditions_t {
    uint32_t unFrameId = 0; ///< The next that the application will take.
    float flFrameIntervalMs = 0;
    bool bMotionSmoothing = false;
    bool bHalfRate = false; ///< The application asks for every second vsync.
    PacingOverrides_t overrides;
    uint32_t unForcedVsyncsPerFrame = 0; ///< A debugging aid; 0 for none.
};

/// Paces an application that cannot finish a frame within a vsync. First its poses are predicted
/// further ahead; when its work, on the GPU or on the processor, does not fit either, it is woken
/// only at every second or third vsync. A compositor that itself presents only at every second or
/// third vsync paces the application as often, so that what it is told of its frames' display
/// holds; so does an application whose frames are shown that seldom, until its frames would fit
/// fewer vsyncs. Its owner does the locking.
class CPredictThrottleController {
public:
    /// False for a vsync that the application sits out.
    bool ShouldWake(uint64_t ulVsyncCounter);

    /// While the scene fades, its frames say nothing of what is to come.
    void OnFrameFinished(const FrameRecord_t& record, bool bSceneFullyVisible);

    /// The vsyncs that the compositor's present took since the one before it: 1 when it kept up.
    void OnPresented(uint32_t unVsyncs);

    /// Once for each wake. A change shows in the two counts below at the next one.
    void Adapt(const PacingConditions_t& conditions);

    /// Beyond the next frame.
    uint32_t GetFramesToPredict() const { return m_applied.unPredict; }

    /// The vsyncs between this frame's display and the next one's, less one.
    uint32_t GetFramesToThrottle() const;

private:
    struct Pacing_t {
        uint32_t unPredict = 0;
        uint32_t unThrottle = 0;
    };

    uint32_t GetSkipBudget() const;
    void FollowCompositor();
    void FollowApplication(const PacingConditions_t& conditions);
    /// The vsyncs that the application's frames now come behind, as they are shown, less one.
    uint32_t GetShownBehind() const;

    void RaisePrediction(const PacingConditions_t& conditions);
    void AdaptThrottle(const PacingConditions_t& conditions);
    void LowerPrediction(const PacingConditions_t& conditions);
    void ApplyDemands(const PacingConditions_t& conditions);

    void OnChanged(const char* pchChange);
    void ClearSamples();
    void ClearShownFrames();

    Pacing_t m_target;
    Pacing_t m_applied; ///< The target as it was before the last adaptation.
    uint64_t m_ulLastWakeVsync = 0;

    uint32_t m_unFirstCountedFrameId = 0; ///< Earlier frames were paced otherwise.
    CSampleWindow<uint32_t, 32> m_vsyncsUntilReady;
    CSampleWindow<float, 20> m_frameMs; ///< On the GPU or on the processor, whichever is longer.

    CSampleWindow<uint32_t, 30> m_presentVsyncs;
    uint32_t m_unCompositorVsyncs = 1; ///< Between the compositor's presents, as it now goes.
    uint32_t m_unFollowedBehind = 0;   ///< GetShownBehind() as the last demands applied it.

    // Of every frame that the application submitted, whatever the compositor dropped meanwhile.
    CSampleWindow<uint32_t, 20> m_shownVsyncs;
    CSampleWindow<float, 20> m_shownFrameMs;
    CSampleWindow<uint32_t, 20> m_shownWithDrops; ///< 1 for a frame that the compositor dropped.
    uint32_t m_unVsyncsWithoutFrame = 0; ///< Since the last frame shown that was the application's.
    uint32_t m_unApplicationVsyncs = 1;  ///< Between the application's frames, as they are shown.
    uint32_t m_unApplicationVsyncsBefore = 1;
    bool m_bLowered = false;             ///< The last change of the pace lowered it.
    uint32_t m_unShownSinceLowering = 0; ///< Frames since the pace was last lowered.
    uint32_t m_unLoweringHold = 0;       ///< Windows of frames that a lower pace waits for.
    uint32_t m_unWindowsBeforeLowering = 0;
};
