#pragma once

#include "tandril/initerror.h"
#include "trackhub/apps/applist.h"
#include "trackhub/core/clients/eventqueue.h"
#include "trackhub/core/clients/processlifetime.h"

/// Keeps to one scene application, and leads from one to the next:
///
///     None -> EndingPrevious -> Launched or AwaitingLaunch -> None
///
/// The first stage is left out when no scene application runs. The last ends when the next one
/// connects, its process ends, or it takes too long. Its owner locks.
class CSceneTransition {
public:
    CSceneTransition(CAppList& list, const CSharedBlock<ApplicationsState_t>& state,
                     CProcessLifetime& lifetime, CEventQueue& events)
        : m_list(list), m_state(state), m_lifetime(lifetime), m_events(events) {}

    /// Empty outside a transition.
    const std::string& GetStartingKey() const { return m_sStartingKey; }

    /// Why that application cannot be the next one now; 0 when it can.
    vr::EVRApplicationError FindConflict(const AppRecord_t& record) const;

    /// Starts it as soon as the present one has gone.
    vr::EVRApplicationError Launch(const AppRecord_t& record, const std::string& sArguments);

    /// Another program is about to start it. That has to ask again while the present one quits.
    vr::EVRApplicationError Expect(const AppRecord_t& record);

    /// Whether it was waiting for another program to start an application.
    bool CancelExpectation();
    void Abort();

    /// A client wants the scene. One that may take it has the present holder quit, and asks again.
    vr::EVRInitError CheckApplicationStart(uint32_t unProcessId, const std::string& sKey,
                                           bool bMayTakeOver);

    void OnSceneTaken(uint32_t unProcessId);

    /// Does nothing for a process that does not hold the scene.
    void OnSceneLeft(uint32_t unProcessId);

    void RunFrame();

    /// Writes the stage to the shared block, as at every change, and tells the clients.
    void Publish();
    /// Writes the stage again, without a word to the clients, where another process wrote over it
    /// in place: a scene process that the block no longer names would lose its frames for good.
    void KeepPublished();

private:
    bool IsPublishedIn(const ApplicationsState_t& state) const;
    void WriteTo(ApplicationsState_t& state) const;
    void Enter(ESceneTransition eStage, std::string sKey, uint32_t unProcessId = 0);
    vr::EVRApplicationError StartNext(std::string sKey);
    void EndPresentApplication();

    CAppList& m_list;
    const CSharedBlock<ApplicationsState_t>& m_state;
    CProcessLifetime& m_lifetime;
    CEventQueue& m_events;

    uint32_t m_unSceneProcessId = 0;
    bool m_bSceneQuitting = false;

    ESceneTransition m_eStage = ESceneTransition::None;
    std::string m_sStartingKey;
    std::string m_sArguments;
    uint32_t m_unStartingProcessId = 0;
    double m_flStageStart = 0;
};
