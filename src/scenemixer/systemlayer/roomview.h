#pragma once

#include "scenemixer/context/outputcontrols.h"
#include "scenemixer/systemlayer/behaviorflag.h"
#include "tandril/events.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <atomic>
#include <mutex>

class CDebugCommandList;
class CVRMailbox;

/// How the cameras show the room, from the section "camera", and whether that view is shown over
/// the application. Settings are read on the render thread; the view is switched from either.
class CRoomView {
public:
    explicit CRoomView(CSharedBlock<SystemLayerSharedState_t>& sharedState)
        : m_sharedState(sharedState) {
        m_settingsChanged.Raise();
    }

    void RegisterHandlers(CVRMailbox& mailbox, CDebugCommandList& debugCommands);
    /// The main thread notes that the settings have changed.
    void ProcessEvent(const vr::VREvent_t& event);
    /// Before the frame, when they have; also publishes them in the block.
    void ReadChangedSettings();

    /// Shows the view over the application, or hides it; it shows only while it is enabled.
    void ToggleRoomView();

    bool IsShown() const { return m_bShown; }

private:
    void ReadCameraSettings();

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CRequestFlag m_settingsChanged;
    std::mutex m_toggleMutex;
    CBehaviorFlag m_occludingApp{vr::SystemBehaviorFlag_RoomViewOccludingApp};

    std::atomic<bool> m_bEnabled = false;
    std::atomic<bool> m_bShown = false;
    bool m_bWireframe = false;
    bool m_bConstructRoomView = false;
};
