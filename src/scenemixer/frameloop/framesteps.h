#pragma once

#include "scenemixer/context/precisetimer.h"
#include "scenemixer/frameloop/sceneframe.h"
#include "scenemixer/frameloop/scenewatch.h"
#include "scenemixer/frameloop/timing/framerecordring.h"
#include "scenemixer/output/presenttypes.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "vrcommon/sharedstate/scenetextureindex.h"

#include <optional>

struct RenderRequest_t {
    const SceneFrame_t& frame;
    const DevicePoses_t& poses; ///< In the scene's origin.
    double flVsyncTime;         ///< Of the vsync that is to show it.
    /// That vsync's counter, where the cycle knows it; else the one after the newest vsync.
    std::optional<uint32_t> unVsyncId;
    double flDisplayTime;     ///< What the poses were predicted for.
    double flComposeDeadline; ///< By when its commands are to be recorded.
    bool bAsynchronous = false;
    bool bRepeat = false;
    bool bHalfRate = false;
    bool bRepredicted = false;
};

/// The steps that both cycles are made of, and what they hand on to each other.
/// For the render thread.
class CFrameSteps {
public:
    using PresentedFrame_t = SceneTextureIndexConstantBuffer_t::Entry_t;

    explicit CFrameSteps(const FrameLoop_t& loop) : sceneWatch(loop), m_loop(loop) {}

    void Init();

    /// Returns the seconds that it waited.
    double WaitUntil(double flTime) const;

    /// Composes and distorts both eyes.
    void RenderFrame(const RenderRequest_t& request);

    /// Turns the frame, whose commands must still be waiting, to the newest head pose: row by row
    /// where the display is lit that way, unless that is switched off.
    void LateLatch(const PhotonTiming_t& timing, double flVsyncTime);
    bool IsRollingLatchWanted(const PhotonTiming_t& timing) const;

    void Present(bool bWaitForGpuWork, RenderWaitMode eRenderWait);

    /// Returns the vsyncs since the present before; 0 when that is not known.
    uint32_t WaitForPresent();

    void DoNonRenderingWork(const DevicePoses_t& poses, bool bMissingFrames,
                            const PhotonTiming_t& timing);

    /// What clients reckon the times of vsyncs from. The caller holds the block's lock.
    void PublishVsync(CompositorSharedState_t& state, uint32_t unVsyncId, double flVsyncTime,
                      const PhotonTiming_t& timing) const;

    /// The vsync that shows the last present, or the newest one if that was long ago.
    double GetPresentVsyncTime(const PhotonTiming_t& timing) const;

    /// Takes the newest vsync for that of the last present, if its time is known.
    void AdoptNewestVsync();

    /// The application's frame that the GPU used for the last present; null when that is not known.
    const PresentedFrame_t* GetPresentedFrame() const;

    CSceneWatch sceneWatch;
    CFrameRecordRing records;
    PresentResult_t lastPresent;
    PresentGpuTimes_t lastGpuTimes;

private:
    bool IsFrameDropped();
    void RenderEye(vr::EVREye eEye, const DistortParams_t& params);
    void DrawDebugText(const RenderRequest_t& request) const;

    const FrameLoop_t m_loop;
    const CPreciseTimer m_timer;

    int m_nRenderedFrames = 0;

    // Of the frame rendered last.
    RenderFrameState m_frameState;
    SystemLayerFrameParams m_systemLayerParams;

    /// The GPU may still find this frame in the application's texture index, but is not to show it.
    std::optional<uint32_t> m_unDroppedFrameId;
};
