#include "appcore/system/systemevents.h"

#include "appcore/connection/appcore.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/sharedstate/systembehavior.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <cinttypes>
#include <cstring>

using namespace vr;

namespace {

bool IsButtonEvent(EVREventType eType) {
    return eType == VREvent_ButtonPress || eType == VREvent_ButtonUnpress ||
           eType == VREvent_ButtonTouch || eType == VREvent_ButtonUntouch;
}

VREventRecord_t StampedNow(VREvent_t event) {
    event.flAgeSeconds = 0;
    return VREventToRecord(event);
}

} // namespace

void CSystemEvents::Reset() {
    m_connectionLoss.Reset();
    const std::scoped_lock lock(m_pollMutex, m_localMutex);
    m_localEvents.clear();
    const CEventRingReader::Ring_t& ring = m_context.eventRing.GetBlock();
    const std::optional<uint32_t> unFirstEvent = m_context.connection.GetFirstEventIndex();
    m_mainCursor = unFirstEvent ? CEventRingReader::AtSlot(ring, *unFirstEvent)
                                : CEventRingReader::AtEnd(ring);
    m_overlayCursors.fill(m_mainCursor);
}

CEventRingReader* CSystemEvents::FindCursor(VROverlayHandle_t ulOverlayFilter) {
    if (ulOverlayFilter == k_ulOverlayHandleInvalid || ulOverlayFilter == k_ulOwnOverlays)
        return &m_mainCursor;
    if (const auto unSlot = GetOverlaySlot(ulOverlayFilter))
        return &m_overlayCursors[*unSlot];
    LogWithLevel(LogLevel_Error, "Invalid overlay index for handle %" PRIx64 "\n", ulOverlayFilter);
    return nullptr;
}

std::optional<CSystemEvents::Polled_t> CSystemEvents::ReadFromRing(CEventRingReader& cursor) const {
    std::optional<VREventRecord_t> record;
    do {
        record = cursor.Read(m_context.eventRing.GetBlock());
    } while (record && !record->IsForProcess(m_context.unProcessId));
    if (!record)
        return std::nullopt;

    Polled_t polled{.ulOverlay = record->ulOverlay};
    ConvertQueuedEventToVREvent(&polled.event, *record, sizeof(polled.event));
    return polled;
}

std::optional<CSystemEvents::Polled_t> CSystemEvents::TakeLocalEvent() {
    const std::scoped_lock lock(m_localMutex);
    if (m_localEvents.empty())
        return std::nullopt;
    const Polled_t polled{m_localEvents.front()};
    m_localEvents.pop_front();
    return polled;
}

bool CSystemEvents::IsAccepted(const Polled_t& polled, VROverlayHandle_t ulFilter) const {
    const bool bForOverlay = polled.ulOverlay != k_ulOverlayHandleInvalid;
    if (bForOverlay && polled.ulOverlay != ulFilter) {
        IOverlayEventPeer* pOverlays = m_context.peers.pOverlays;
        if (ulFilter != k_ulOwnOverlays || !pOverlays ||
            !pOverlays->IsLocalOverlay(polled.ulOverlay))
            return false;
    }

    if (!IsButtonEvent(polled.event.eType))
        return true;
    if (polled.event.data.button.eButton == k_EButton_System)
        return m_context.IsSystemButtonSentToAll();
    const bool bApplicationPolls =
        ulFilter == k_ulOverlayHandleInvalid || ulFilter == k_ulOwnOverlays;
    return bForOverlay || (bApplicationPolls && m_context.IsInputAvailable());
}

std::optional<CSystemEvents::Polled_t> CSystemEvents::PollEventInternal(VROverlayHandle_t ulFilter,
                                                                        CEventRingReader& cursor) {
    if (!m_context.bConnected)
        return TakeLocalEvent();

    const std::scoped_lock lock(m_pollMutex);
    for (;;) {
        std::optional<Polled_t> polled = ReadFromRing(cursor);
        if (!polled)
            polled = TakeLocalEvent();
        if (!polled || IsAccepted(*polled, ulFilter))
            return polled;
    }
}

void CSystemEvents::NoteEvent(const VREvent_t& event, VROverlayHandle_t ulFilter) const {
    const uint64_t* pulWords = event.data.rulWords;
    if (ulFilter == k_ulOverlayHandleInvalid && event.eType == VREvent_ConsoleOpened)
        m_context.core.AddLogSubscriber(pulWords[0]);
    if (ulFilter == k_ulOverlayHandleInvalid && event.eType == VREvent_ConsoleClosed)
        m_context.core.RemoveLogSubscriber(pulWords[0]);

    if (IsLogLevelEnabled(LogLevel_Detail)) {
        LogWithLevel(LogLevel_Detail,
                     "Event: %s device %u timestamp %f  data 0x%" PRIx64 " 0x%" PRIx64 "\n",
                     EVREventTypeToString(event.eType), event.unDeviceIndex, event.flAgeSeconds,
                     pulWords[0], pulWords[1]);
    }
}

bool CSystemEvents::PollEventOrQuit(const EventPoll_t& poll) {
    StoreIfWanted(poll.pPose, {});
    StoreIfWanted(poll.pulEventOverlay, k_ulOverlayHandleInvalid);
    // A caller's own cursor keeps only a slot, and cannot be told that it was lapped.
    std::optional<CEventRingReader> callersCursor;
    if (poll.punCursor)
        callersCursor = CEventRingReader::AtSlot(m_context.eventRing.GetBlock(), *poll.punCursor);
    CEventRingReader* pCursor = callersCursor ? &*callersCursor : FindCursor(poll.ulOverlayFilter);
    if (!pCursor || !poll.pEvent || poll.unEventSize < offsetof(VREvent_t, data))
        return false;

    std::optional<Polled_t> polled = PollEventInternal(poll.ulOverlayFilter, *pCursor);
    if (!polled && m_context.bConnected && m_context.peers.pLegacyInput) {
        m_context.peers.pLegacyInput->RunFrameIfDue();
        polled = PollEventInternal(poll.ulOverlayFilter, *pCursor);
    }
    if (poll.punCursor)
        *poll.punCursor = pCursor->GetSlot();
    if (!polled && m_context.bConnected && m_context.peers.pCompositor)
        m_context.peers.pCompositor->OnEventsDrained();
    if (!polled && m_context.bConnected) {
        const void* pPoller = poll.punCursor ? static_cast<const void*>(poll.punCursor) : pCursor;
        if (const auto quit = m_connectionLoss.PollQuitEvent(poll.ulOverlayFilter, pPoller))
            polled = {*quit};
    }
    if (!polled)
        return false;

    const VREvent_t& event = polled->event;
    std::memcpy(poll.pEvent, &event, std::min<size_t>(poll.unEventSize, sizeof(event)));
    StoreIfWanted(poll.pulEventOverlay, polled->ulOverlay);
    if (poll.pPose && event.unDeviceIndex < k_unMaxTrackedDeviceCount) {
        *poll.pPose = m_poses.GetPastPose(poll.eOrigin, GetSecondsSinceStart() - event.flAgeSeconds,
                                          event.unDeviceIndex);
    }
    NoteEvent(event, poll.ulOverlayFilter);
    if (poll.bTellOverlays && m_context.peers.pOverlays)
        m_context.peers.pOverlays->OnEventPolled(polled->ulOverlay, event);
    return true;
}

void CSystemEvents::WriteEventRecord(const VREventRecord_t& record) {
    if (record.eType == VREvent_Input_HapticVibration) {
        const HapticEventData_t& haptic = record.data.haptic;
        LogVerboseHaptic("HAPTICDEBUG %s:%d sec: %f\t freq: %f\t amp: %f\n", __FILE__, __LINE__,
                         haptic.flDurationSeconds, haptic.flFrequency, haptic.flAmplitude);
    }
    m_context.eventRing.Write(record);
}

void CSystemEvents::PostDriverEvent(const VREvent_t& event, int32_t nDriver) {
    if (!m_context.bConnected)
        return LogInfo("Unable to send event to client in PostDriverEvent\n");
    VREventRecord_t record = StampedNow(event);
    record.nTicks += SecondsToTicks(event.flAgeSeconds);
    record.nTargetDriver = nDriver;
    WriteEventRecord(record);
}

void CSystemEvents::PostGlobalEvent(const VREvent_t& event, uint32_t unTargetPid) {
    if (!m_context.bConnected)
        return LogInfo("Unable to send event to client in PostGlobalEvent\n");
    VREventRecord_t record = StampedNow(event);
    record.unTargetProcessId = unTargetPid;
    WriteEventRecord(record);
}

void CSystemEvents::PostOverlayEvent(VROverlayHandle_t ulOverlay, const VREvent_t& event) {
    if (ulOverlay == k_ulOverlayHandleInvalid)
        return QueueLocalEvent(event);
    VREventRecord_t record = StampedNow(event);
    record.ulOverlay = ulOverlay;
    WriteEventRecord(record);
}

void CSystemEvents::QueueLocalEvent(const VREvent_t& event) {
    const std::scoped_lock lock(m_localMutex);
    // An application need never poll.
    if (m_localEvents.size() >= EventRing_t::k_unCapacity)
        m_localEvents.pop_front();
    m_localEvents.push_back(event);
}

void CSystemEvents::PostInputFocusEvents(bool bCaptured) {
    const auto& applications = m_context.applicationsState;
    const uint32_t unScenePid = applications.IsValid() ? applications.Lock()->unSceneProcessId : 0;
    if (unScenePid == 0)
        return;

    LogInfo(bCaptured ? "Sending focus captured event\n" : "Sending focus released event\n");
    VREvent_t event{bCaptured ? VREvent_InputFocusCaptured : VREvent_InputFocusReleased,
                    k_unTrackedDeviceIndexInvalid};
    (bCaptured ? event.data.process.unPid : event.data.process.unOldPid) =
        m_context.PeekTracking().unCompositorProcessId;
    PostGlobalEvent(event, unScenePid);
    event.eType = VREvent_InputFocusChanged;
    PostGlobalEvent(event, unScenePid);
}

bool CSystemEvents::AddOrRemoveSystemBehaviorFlag(uint32_t unFlags, bool bAdd) {
    uint32_t unOld, unNew;
    {
        const auto tracking = m_context.LockTracking();
        unOld = tracking->SystemBehaviorFlags();
        unNew = bAdd ? unOld | unFlags : unOld & ~unFlags;
        tracking->SetSystemBehaviorFlags(unNew);
    }
    if (unNew == unOld)
        return false;

    LogInfo(bAdd ? "AddSystemBehaviorFlag %s\n" : "RemoveSystemBehaviorFlag %s\n",
            SystemBehaviorFlagName(ESystemBehaviorFlag(unFlags)));
    if ((unOld ^ unNew) & SystemBehaviorFlag_GamepadFocus) {
        PostGlobalEvent({bAdd ? VREvent_GamepadFocusChanged : VREvent_GamepadFocusReleased,
                         k_unTrackedDeviceIndexInvalid},
                        0);
    }
    if (!(unOld & k_unInputFocusFlags) != !(unNew & k_unInputFocusFlags))
        PostInputFocusEvents(bAdd);
    return true;
}
