#pragma once

#include "scenemixer/frameloop/asynccycle.h"
#include "scenemixer/frameloop/timing/interleavedreprojection.h"
#include "tandril/driverdirect.h"

#include <optional>

/// The frame cycle that goes in step with the application: it hands out poses, waits for the frame
/// and presents it. One that takes the GPU more than a vsync is presented twice.
class CSyncCycle {
public:
    CSyncCycle(const FrameLoop_t& loop, CFrameSteps& steps, const FrameEvents_t& events,
               CAsyncCycle& asyncCycle);

    void Update();

private:
    struct Cycle_t;

    /// False when the compositor is quitting.
    bool WaitForSingleStep() const;
    void ReleaseClients(Cycle_t& cycle);
    void WaitForVirtualDisplay(Cycle_t& cycle) const;
    bool IsSceneWorthWaitingFor() const;
    void WaitForFrame();

    void TakeFrame(Cycle_t& cycle);
    bool IsLate(const SceneFrame_t& frame, bool bWorthWaitingFor);
    void UseSubmittedPoses(Cycle_t& cycle);
    void RefreshSwapTextureSets(uint32_t unVersion);

    void PresentFrame(Cycle_t& cycle, uint32_t unPass);
    void Repredict(Cycle_t& cycle, double flLastVsyncTime);
    void WaitForLastPresent(Cycle_t& cycle, uint32_t unPass);
    void DecideInterleaving(const Cycle_t& cycle);
    RenderWaitMode ChooseRenderWait(const Cycle_t& cycle, uint32_t unPass) const;

    void WaitForRunningStart(Cycle_t& cycle);
    void WaitForDriver(Cycle_t& cycle);
    void WaitForDriverPresent();
    vr::DriverDirectFrameTiming_t GetDriverTiming() const;

    void ReadSubmissionMode();
    float GetTotalGpuMs(const Cycle_t& cycle) const;
    void CompleteRecord(Cycle_t& cycle, double flVsyncTime) const;
    void PublishFrame(Cycle_t& cycle);

    const FrameLoop_t m_loop;
    CFrameSteps& m_steps;
    const FrameEvents_t& m_events;
    CAsyncCycle& m_asyncCycle;
    vr::IVRDriverDirectInternal* const m_pDriverDirect;

    bool m_bSystemLayerUsesAppPoses = false;
    bool m_bClientChoosesTextureIndex = false;
    bool m_bLegacySubmissionLogged = false;
    PerEye_t<uint32_t> m_lastGoodTextureIndices{};

    /// Whose resolve textures are open: none until the first cycle opens them, since a driver
    /// that composes reads the system layer only from textures that it made itself.
    std::optional<uint32_t> m_unSwapTextureSetVersion;
    bool m_bSwapTextureSetFailureLogged = false;

    CInterleavedReprojection m_interleaving;
    /// The GPU's idle milliseconds within a frame, from when that could be measured.
    CSampleWindow<float, 3> m_renderSlack{0.2f};

    bool m_bLastCycleLate = false;
    bool m_bLastCycleRepredicted = false;
    std::optional<double> m_flLastTargetTime;
};
