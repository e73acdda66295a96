#pragma once

#include "scenemixer/context/debugcommandlist.h"
#include "scenemixer/context/mixercontext.h"

namespace vr {
class CHmdDistort;
}

/// What developers, the web console and the mirror window's keys ask of the compositor's mailbox.
/// The commands run on the main thread.
class CDebugCommands {
public:
    /// Registers them with the mailbox, which must not be pumped once this is gone. Those of the
    /// system layer are passed on to it.
    CDebugCommands(CMixerContext& context, vr::CHmdDistort& distort,
                   const std::vector<std::string>& systemLayerCommands);

private:
    void Add(const char* pchName, std::function<void()> action);

    void AddFrameCycleCommands();
    void AddMotionVectorCommands();
    void AddCaptureCommands();
    void AddLatencyCommands();
    void AddHeadsetCommands();
    void AddMirrorCommands();
    void AddPanelCommands();

    void TogglePoseWaitTimeout(int32_t nOtherTimeoutMs) const;
    std::atomic<float>& GetPhotonOffset() const;

    CMixerContext& m_context;
    OutputControls_t& m_controls = m_context.controls;
    vr::CHmdDistort& m_distort;
    CDebugCommandList m_list{m_context.mailbox, k_pchCompositorMailbox};
    bool m_bSimulating3Dof = false;
};
