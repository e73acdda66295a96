/*
 * Moves the scene from one application to the next as a small state machine. Launch, Expect and
 * CheckApplicationStart ask the present holder to quit where needed, OnSceneTaken and OnSceneLeft
 * record who holds the scene, and RunFrame carries a waiting transition on or gives it up. Changes
 * of stage go through Enter, which publishes them to the shared block and queues an event. Nothing
 * here locks the members, so calls must not overlap.
 */
#include "trackhub/apps/scenetransition.h"

#include "trackhub/apps/applauncher.h"
#include "vrcore/ipc/keptwrites.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

/// An application that never connects keeps others out for this long.
constexpr double k_flStartTimeoutSeconds = 60;

} // namespace

EVRApplicationError CSceneTransition::FindConflict(const AppRecord_t& record) const {
    if (m_eStage == ESceneTransition::None)
        return VRApplicationError_None;
    // While A is starting, a second request for A gets ApplicationAlreadyStarting, and one for B
    // gets LaunchInProgress.
    return record.Key() == m_sStartingKey ? VRApplicationError_ApplicationAlreadyStarting
                                          : VRApplicationError_LaunchInProgress;
}

EVRApplicationError CSceneTransition::Launch(const AppRecord_t& record,
                                             const std::string& sArguments) {
    // Kept in a member because StartNext may run only frames later, from RunFrame, when the
    // previous application has gone.
    m_sArguments = sArguments;
    if (m_unSceneProcessId == 0)
        return StartNext(record.Key());
    EndPresentApplication();
    Enter(ESceneTransition::EndingPrevious, record.Key());
    return VRApplicationError_None;
}

// Takes the key by value: RunFrame passes m_sStartingKey itself, which Enter and Abort overwrite.
// The record is looked up afresh, since the list may have changed during the wait.
EVRApplicationError CSceneTransition::StartNext(std::string sKey) {
    const AppRecord_t* pRecord = m_list.Find(sKey);
    const LaunchResult_t result =
        pRecord ? StartApplication(m_list, *pRecord, pRecord->manifest, m_sArguments)
                : LaunchResult_t{VRApplicationError_UnknownApplication};
    // Success without a process id means that the process is not known yet, so the stage becomes
    // AwaitingLaunch, which only the timeout watches. With an id it is Launched, where RunFrame
    // also notices an early end.
    if (result.eError)
        Abort();
    else
        Enter(result.unProcessId ? ESceneTransition::Launched : ESceneTransition::AwaitingLaunch,
              std::move(sKey), result.unProcessId);
    return result.eError;
}

EVRApplicationError CSceneTransition::Expect(const AppRecord_t& record) {
    if (m_unSceneProcessId == 0) {
        Enter(ESceneTransition::AwaitingLaunch, record.Key());
        return VRApplicationError_None;
    }
    // A holder that is already quitting does not count as running, so even a request for the same
    // application is told to wait for its end. No stage is entered on that path; the caller has to
    // ask again.
    if (record.unProcessId == m_unSceneProcessId && !m_bSceneQuitting)
        return VRApplicationError_ApplicationAlreadyRunning;
    EndPresentApplication();
    return VRApplicationError_OldApplicationQuitting;
}

bool CSceneTransition::CancelExpectation() {
    if (m_eStage != ESceneTransition::AwaitingLaunch)
        return false;
    Abort();
    return true;
}

void CSceneTransition::Abort() {
    if (m_eStage != ESceneTransition::None)
        Enter(ESceneTransition::None, {});
}

EVRInitError CSceneTransition::CheckApplicationStart(uint32_t unProcessId, const std::string& sKey,
                                                     bool bMayTakeOver) {
    // The holder passes first, whatever transition is under way. Next, a transition keeps out
    // every key but its own, and only then does it matter whether the holder may be replaced.
    if (unProcessId == m_unSceneProcessId)
        return VRInitError_None;
    if (m_eStage != ESceneTransition::None && sKey != m_sStartingKey)
        return VRInitError_Init_AnotherAppLaunching;
    if (m_unSceneProcessId == 0)
        return VRInitError_None;
    if (!bMayTakeOver && !m_bSceneQuitting)
        return VRInitError_Init_AlreadyRunning;
    EndPresentApplication();
    return VRInitError_Init_Retry;
}

void CSceneTransition::EndPresentApplication() {
    // The flag lasts until OnSceneLeft, so a holder gets one request to quit however often others
    // ask. It is set before Publish, which writes the quitting process id from it.
    if (std::exchange(m_bSceneQuitting, true))
        return;
    Publish();
    m_lifetime.QuitProcess(m_unSceneProcessId);
}

void CSceneTransition::OnSceneTaken(uint32_t unProcessId) {
    LogInfo("Process %u is the scene application\n", unProcessId);
    m_unSceneProcessId = unProcessId;
    Enter(ESceneTransition::None, {});
}

void CSceneTransition::OnSceneLeft(uint32_t unProcessId) {
    if (unProcessId != m_unSceneProcessId)
        return;
    // Both fields are cleared before Publish, which then writes 0 as scene and as quitting
    // process. The stage stays as it is: after EndingPrevious, the next RunFrame sees the 0 and
    // starts the waiting application.
    m_unSceneProcessId = 0;
    m_bSceneQuitting = false;
    {
        const auto pState = m_state.Lock();
        pState->unSceneFlags = 0;
        pState->bSceneFramesStalled = true;
    }
    Publish();
}

void CSceneTransition::RunFrame() {
    if (m_eStage == ESceneTransition::None)
        return;
    if (m_lifetime.IsQuitting()) {
        Abort();
    } else if (m_eStage == ESceneTransition::EndingPrevious) {
        // This branch comes before the timeout, so the wait for the previous application has no
        // limit here.
        if (m_unSceneProcessId == 0)
            StartNext(m_sStartingKey);
    } else if (const AppRecord_t* pRecord = m_list.Find(m_sStartingKey);
               m_eStage == ESceneTransition::Launched && (!pRecord || !pRecord->unProcessId)) {
        LogInfo("%s ended before it became the scene application\n", m_sStartingKey.c_str());
        // Seconds count from the last Enter, so the wait for the previous application does not use
        // up the time of the next one.
        Abort();
    } else if (GetSecondsSinceStart() - m_flStageStart > k_flStartTimeoutSeconds) {
        LogWithLevel(LogLevel_Warning, "Giving up on the start of %s\n", m_sStartingKey.c_str());
        Abort();
    }
}

void CSceneTransition::Enter(ESceneTransition eStage, std::string sKey, uint32_t unProcessId) {
    m_eStage = eStage;
    m_sStartingKey = std::move(sKey);
    m_unStartingProcessId = unProcessId;
    m_flStageStart = GetSecondsSinceStart();
    Publish();
}

void CSceneTransition::Publish() {
    if (const auto pState = m_state.Lock())
        WriteTo(*pState);
    m_events.QueueSimpleEvent(VREvent_SceneApplicationStateChanged);
}

void CSceneTransition::KeepPublished() {
    KeepWritten(
        m_state, [this](const ApplicationsState_t& state) { return IsPublishedIn(state); },
        [this](ApplicationsState_t& state) { WriteTo(state); });
}

// Has to compare the same fields that WriteTo sets. One missing here would not be restored by
// KeepPublished. The key is cut to the buffer's length first, as a long one would otherwise never
// match and be written again at each call.
bool CSceneTransition::IsPublishedIn(const ApplicationsState_t& state) const {
    return state.unStartingProcessId == m_unStartingProcessId &&
           state.unQuittingProcessId == (m_bSceneQuitting ? m_unSceneProcessId : 0) &&
           state.unSceneProcessId == m_unSceneProcessId && state.eTransition == m_eStage &&
           // As SafeStrCopy wrote it, with its terminator.
           StringFromBuffer(state.startingKey) ==
               std::string_view(m_sStartingKey).substr(0, state.startingKey.size() - 1);
}

void CSceneTransition::WriteTo(ApplicationsState_t& state) const {
    SafeStrCopy(state.startingKey, m_sStartingKey);
    state.unStartingProcessId = m_unStartingProcessId;
    // The quitting process is the scene process itself: while 4312 is quitting, both ids are 4312.
    state.unQuittingProcessId = m_bSceneQuitting ? m_unSceneProcessId : 0;
    state.unSceneProcessId = m_unSceneProcessId;
    state.eTransition = m_eStage;
}
