#pragma once

#include "scenemixer/context/mixercontext.h"
#include "scenemixer/process/compositorcommandline.h"
#include "scenemixer/process/compositorplugins.h"
#include "scenemixer/resources/sharedresourcemanager.h"
#include "vrcommon/consoles/consoleforwarder.h"

class CClientConnections;
class CDebugCommands;
class CFrameManager;
class CProcessResources;
class CRenderThread;

namespace vr {
class CHmdDistort;
class CSystemLayer;
} // namespace vr

/// The root of the compositor: starts its parts, gives them their turns on the main thread, and
/// takes them down. docs/compositor.md shows how they fit together.
class CSceneMixer {
public:
    CSceneMixer(uint32_t unBuildNumber, const CompositorCommandLine_t& commandLine);

    /// Takes down whatever Init got to.
    ~CSceneMixer();

    /// A failure is logged, and leaves nothing to do but destroy the object.
    vr::EVRInitError Init();

    /// Until the system quits, a client asks for the end, or one of the threads has ended.
    void MainLoop();

private:
    // The stages of Init, in their order.
    vr::EVRInitError ConnectToServer();
    vr::EVRInitError OpenServerState();
    vr::EVRInitError OpenCompositorState();
    vr::EVRInitError LoadPluginsAndSettings();
    vr::EVRInitError PrepareSharing();
    vr::EVRInitError InitOutput();
    vr::EVRInitError InitFrameSources();
    vr::EVRInitError StartServing();
    void PlaceMirrorWindow() const;

    bool RunFrame();
    void HandleSystemEvent(const vr::VREvent_t& event);
    void ReadGridSetting();
    void StopThreads();
    void Cleanup();

    const uint32_t m_unBuildNumber;
    const CompositorCommandLine_t m_commandLine;
    double m_flStartTime = 0;

    // Each may need those above it.
    CMixerContext m_context;
    CEventRingReader::Ring_t m_eventState;
    CConsoleForwarder m_consoles;
    CCompositorPlugins m_plugins;
    std::unique_ptr<vr::CHmdDistort> m_pDistort;
    SharedResourceManager m_resourceManager;
    std::unique_ptr<CProcessResources> m_pOwnResources;
    std::unique_ptr<vr::CSystemLayer> m_pSystemLayer; ///< In the mixed personality only.
    std::unique_ptr<CFrameManager> m_pFrameManager;
    std::unique_ptr<CRenderThread> m_pRenderThread;
    std::unique_ptr<CClientConnections> m_pConnections;
    std::unique_ptr<CDebugCommands> m_pDebugCommands;
};
