#pragma once

#include "scenemixer/context/debugcommandlist.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <json/value.h>

#include <atomic>

class CDashboard;
class CRoom;
class CTrackedDeviceRenderer;

/// The system layer's messages that set the stage and the dashboard's visibility, and the commands
/// that it offers to developers. Their handlers run on the main thread.
class CSystemLayerCommands {
public:
    CSystemLayerCommands(CSharedBlock<SystemLayerSharedState_t>& sharedState, CVRMailbox& mailbox,
                         CDebugCommandList& debugCommands, CDashboard& dashboard, CRoom& room,
                         CTrackedDeviceRenderer& trackedDevices)
        : m_sharedState(sharedState), m_mailbox(mailbox), m_debugCommands(debugCommands),
          m_dashboard(dashboard), m_room(room), m_trackedDevices(trackedDevices) {}

    void RegisterMessages();
    /// In the order in which "get_debug_commands" lists them.
    void RegisterDebugCommands();

    /// How overlay mips are shown: 0 not at all, else one of three ways.
    int32_t GetDebugMipsMode() const { return m_nDebugMipsMode; }
    /// For the render thread: whether a frame should write the system layer's textures, once.
    bool TakeTextureDumpRequest() { return m_bDumpTexturesRequested.exchange(false); }

private:
    void OnSetStage(const Json::Value& message);
    void OnSetDashboardVisibility(const Json::Value& message);
    void CycleCollisionBoundsStyle();
    void ToggleCollisionBoundsSwitch(const char* pchKey);
    void ToggleApplicationRenderModels();

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CVRMailbox& m_mailbox;
    CDebugCommandList& m_debugCommands;
    CDashboard& m_dashboard;
    CRoom& m_room;
    CTrackedDeviceRenderer& m_trackedDevices;

    std::atomic<int32_t> m_nDebugMipsMode = 0;
    std::atomic<bool> m_bDumpTexturesRequested = false;
    bool m_bApplicationRenderModelsHidden = false;
};
