#pragma once

#include "os/repeatedproblems.h"
#include "scenemixer/output/framegputimer.h"
#include "scenemixer/output/headsetoutput.h"
#include "scenemixer/output/presentfence.h"
#include "scenemixer/output/synctexture.h"
#include "scenemixer/output/vsynccounter.h"
#include "vrcommon/sharedstate/compositorstate.h"

class CComposition;

/// Takes a composed frame to the output, prepares the next back buffer, and tells when the frame
/// was shown and what it cost. For the render thread.
class CFramePresenter {
public:
    /// All of it must outlive the presenter.
    struct Peers_t {
        CRenderContext& context;
        IHeadsetOutput& output;
        CComposition& composition;
        const OutputTiming_t& timing;
        const CSharedBlock<CompositorSharedState_t>& compositorState;
        /// A virtual display in this process works on this device, but its time is not ours.
        const std::atomic<bool>& bInProcessVirtualDisplay;
        bool bGraphicsDebuggerAttached;
    };

    explicit CFramePresenter(const Peers_t& peers);

    void OnFrameBegun();
    /// Executes what the deferred context has recorded, if that is the current one.
    void SubmitDeferred();
    /// Ends the composition and starts the GPU on it; the present that follows does not again.
    void SubmitFrame();

    void Present(const PresentParams_t& params, PresentResult_t* pResult);
    uint32_t WaitForPresent(float* pflSeconds, PresentGpuTimes_t* pTimes);

    CVsyncCounter& GetVsyncCounter() { return m_vsync; }
    CSyncTexture& GetSyncTexture() { return m_syncTexture; }
    CPresentFence& GetPresentFence() { return m_presentFence; }

private:
    void EndComposition();
    /// Returns the seconds that the signalling took.
    double FinishGpuWork(PresentResult_t& result);
    bool SignalPresentFence(uint64_t ulCycle);
    std::array<gpu::ITexture*, 4> GetLayerTextures() const;
    void PrepareNextFrame(const OutputFrame_t& frame);
    /// Once after each present.
    void ClearBackBuffer();

    const Peers_t m_peers;
    const bool m_bBlinkClearColor;
    CFrameGpuTimer m_gpuTimer;
    CVsyncCounter m_vsync;
    CSyncTexture m_syncTexture;
    CPresentFence m_presentFence;
    /// A wait may fail in many frames in a row, as while a killed application's work still holds
    /// the GPU.
    os::CRepeatedProblems m_gpuWaitProblems;
    uint64_t m_ulLastMirroredCycle = 0;
    bool m_bFrameBegun = false;
    bool m_bFrameSubmitted = false;  ///< Since the last present.
    bool m_bFrameShownAgain = false; ///< The frame presented last is the picture before it.
    bool m_bPresentIssued = false;
    bool m_bBackBufferToClear = false;
    bool m_bLastRenderWaitWasWait = false;
};
