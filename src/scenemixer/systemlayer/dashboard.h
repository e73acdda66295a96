#pragma once

#include "scenemixer/context/debugcommandlist.h"
#include "scenemixer/systemlayer/behaviorflag.h"
#include "scenemixer/systemlayer/lasermouse.h"
#include "scenemixer/systemlayer/notificationsmanager.h"
#include "scenemixer/systemlayer/roomview.h"
#include "vrcommon/mailbox/vrmailbox.h"

#include <json/value.h>

#include <atomic>
#include <mutex>
#include <optional>

/// Decides when the dashboard is summoned, toggled or hidden, from the system's actions, from
/// messages and from events, and asks the dashboard's user interface, or a streaming link's driver,
/// to do it. The dashboard's visibility is what its user interface last reported.
///
/// The actions run on the render thread; messages, events and the volume on the main thread.
class CDashboard {
public:
    CDashboard(CSharedBlock<SystemLayerSharedState_t>& sharedState, CLaserMouse& laserMouse,
               vr::CNotificationsManager& notifications, CRoomView& roomView)
        : m_sharedState(sharedState), m_laserMouse(laserMouse), m_notifications(notifications),
          m_roomView(roomView) {}

    /// @name The main thread
    ///@{
    void Init();
    /// A headset that brings its own play area skips the room setup, which would have shown the
    /// dashboard; on its first start the tutorial shows how to open it instead.
    void ScheduleFirstStartTutorial();
    void RegisterHandlers(CVRMailbox& mailbox, CDebugCommandList& debugCommands);
    /// The tutorial's request, after the debug commands.
    void RegisterLateHandlers(CVRMailbox& mailbox);
    void ProcessEvent(const vr::VREvent_t& event);
    /// The dashboard's user interface reported its visibility. Hidden, with a summon that it has
    /// neither shown nor been told to hide since, it was not there to hear the summon (a page
    /// that has just come up says that it is hidden): it is summoned again, once.
    void OnVisibilityReported(bool bVisible);
    /// Applies the volume steps and microphone toggles that the actions asked for.
    void ApplyAudioRequests();
    ///@}

    /// @name The render thread, in each frame's input work
    ///@{
    /// The system's action sets, before the laser mouse adds its own.
    void GetActiveActionSets(std::vector<vr::ActiveActionSet_t>& sets,
                             uint32_t unSceneGraphInputFlags) const;
    void ProcessActions();
    void UpdateTutorial();
    /// How far the floor stick is pushed up, -1 to 1; nothing while it is not bound or active.
    std::optional<float> ReadFloorFineAdjust() const;
    ///@}

    /// @name Any thread
    ///@{
    void SummonDashboard(vr::VRInputValueHandle_t ulDevice, const std::string& sReason);
    void HideDashboard(const std::string& sReason);
    void ToggleDashboard(vr::VRInputValueHandle_t ulDevice, const std::string& sReason);
    void OnOpenDashboardAction(vr::VRInputValueHandle_t ulDevice, bool bFromAction,
                               const std::string& sReason,
                               const std::optional<vr::HmdMatrix34_t>& headPose);
    void OnToggleDashboardAction(vr::VRInputValueHandle_t ulDevice, bool bFromAction,
                                 const std::string& sReason);
    void OnCloseDashboardAction(vr::VRInputValueHandle_t ulDevice, bool bFromAction,
                                const std::string& sReason);
    void DismissDashboardTutorial();
    ///@}

private:
    struct SystemActions_t {
        vr::VRActionSetHandle_t ulSystemSet = 0, ulQuickRecenterSet = 0, ulRoomSetupFloorSet = 0;
        vr::VRActionHandle_t ulSystemButtonChord = 0, ulToggleDashboard = 0, ulOpenDashboard = 0,
                             ulCloseDashboard = 0, ulToggleRoomView = 0, ulTakeScreenshot = 0,
                             ulVolumeUp = 0, ulVolumeDown = 0, ulMuteMicrophone = 0, ulRecenter = 0,
                             ulFloorFineAdjust = 0;
    };

    /// Whether a streaming link's own client takes the dashboard's actions.
    bool IsLinkHandlingActions(bool bFromAction) const;
    bool IsLinkEnvironment2Action(bool bFromAction) const;
    void SendDashboardActionToLink(const char* pchAction, vr::VRInputValueHandle_t ulDevice);
    void OnLinkAction(const Json::Value& message);
    void OnRequestTutorial(const Json::Value& message);
    void DelayTutorial();

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CLaserMouse& m_laserMouse;
    vr::CNotificationsManager& m_notifications;
    CRoomView& m_roomView;
    CVRMailbox* m_pMailbox = nullptr;
    SystemActions_t m_actions;
    CBehaviorFlag m_systemButtonDown{vr::SystemBehaviorFlag_SystemButtonDown};

    // Written by the main thread's messages and events and by the render thread's actions.
    std::atomic<bool> m_bTutorialPending = false;
    std::atomic<bool> m_bTutorialShown = false;
    std::atomic<double> m_flTutorialRequestTime = 0; ///< Seconds; 0 for none.
    std::mutex m_tutorialRequestMutex;
    Json::Value m_tutorialRequest; ///< Answered when the tutorial is dismissed.

    std::mutex m_unansweredSummonMutex;
    /// The last summon, until the user interface shows the dashboard or is told to hide it; null
    /// for none.
    Json::Value m_unansweredSummon;

    bool m_bSceneAppUsesQuarnInput = false;
    std::atomic<int32_t> m_nVolumeSteps = 0;
    std::atomic<int32_t> m_nMicMuteToggles = 0;
};
