#pragma once

#include "scenemixer/frameloop/framesteps.h"
#include "scenemixer/frameloop/timing/framestatistics.h"

#include <fstream>

class CSignalThread;

/// How one asynchronous cycle went. Times are seconds since the timer's start.
struct AsyncPresent_t {
    double flVsyncTime; ///< At which it began.
    double flUpdateStartTime;
    double flRenderStartTime;
    double flPresentTime;
    double flUpdateEndTime;
    double flPhotonTime;

    double flCpuSeconds;
    double flWaitSeconds; ///< For the present to reach the display.
    uint32_t unVsyncs;    ///< Since the last present; 0 when not known.
};

/// Follows each application frame through the asynchronous cycle: from its submission, over the
/// presents that show it, to its published timing record. For the render thread.
class CAsyncFrameLog {
public:
    /// Opens the file that Lumetra_FrameStatsPath names, if any.
    CAsyncFrameLog(const FrameLoop_t& loop, CFrameSteps& steps, CSignalThread& signalThread);

    /// Takes what the application has submitted, and publishes the frames that are done with.
    SceneFrame_t TakeFrame(const PhotonTiming_t& timing);
    void OnPresented(const AsyncPresent_t& present);

    /// How long the application may take from its poses to its submission, going by its last
    /// frames.
    float GetApplicationSeconds() const { return m_applicationSeconds.GetRecencyWeightedMax(); }

private:
    void RecordSubmission(const SubmissionSlot_t& submission, uint32_t unFramesThrottled);
    void RecordGpuTimes(const SubmissionSlot_t& submission);
    void PublishFinished(CompositorSharedState_t& state, const PhotonTiming_t& timing);

    void RecordReadyFrames();
    /// The frame that the last present counts for.
    FrameRecord_t& RecordShownFrame();
    void CountPresent(vr::FrameTiming_t& timing, const AsyncPresent_t& present) const;
    void AppendFocusTiming(const AsyncPresent_t& present) const;
    uint32_t GetVsyncId() const;

    const FrameLoop_t m_loop;
    CFrameSteps& m_steps;
    CSignalThread& m_signalThread;

    /// The newest that was submitted, or while the application does not respond one made up.
    uint32_t m_unFrameId = 0;
    CSampleWindow<float, 64> m_applicationSeconds{0.0f};
    CompositorGpuWindow_t m_compositorGpuMs{1.0f};
    std::ofstream m_statsFile;
};
