#pragma once

#include "scenemixer/frameloop/keptcompositorstate.h"
#include "scenemixer/frameloop/synccycle.h"
#include "vrcore/logflood.h"

/// The compositor's frame thread, and the only one that renders and presents. In each pass it runs
/// one of the two frame cycles, or pauses. docs/frameloop.md follows a frame through them.
class CRenderThread final : public CThread {
public:
    /// The system layer may be null. All four must be initialised before Start.
    CRenderThread(CMixerContext& context, vr::CHmdDistort& output,
                  const CFrameManager& frameManager, vr::CSystemLayer* pSystemLayer)
        : m_loop{context, output, frameManager, pSystemLayer} {}

    /// Has the compositor quit.
    ~CRenderThread() override;

    // For any thread.
    void RequestClearScene() { m_steps.sceneWatch.RequestDropFrame(); }
    void MarkSceneUnresponsive() { m_steps.sceneWatch.MarkUnresponsive(); }

private:
    bool Init() override;
    int Run() override;
    void OnExit() override;

    bool OpenEvents();
    bool ShouldPause() const;
    void SetPaused(bool bPaused);
    void Idle();
    bool ShouldRunAsync() const;
    /// Writes the block again where another process made it anew.
    void KeepState();

    const FrameLoop_t m_loop;
    FrameEvents_t m_events;
    CFrameSteps m_steps{m_loop};
    std::optional<CAsyncCycle> m_asyncCycle;
    std::optional<CSyncCycle> m_syncCycle;
    bool m_bPaused = false;
    CKeptCompositorState m_keptState;
    /// A process that writes over the block may do so at every turn.
    CLogFlood m_scribbles;
};
