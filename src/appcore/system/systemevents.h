#pragma once

#include "appcore/system/connectionloss.h"
#include "appcore/system/systemposes.h"
#include "tandril/overlaytypes.h"

#include <deque>

/// What a poll asks for, and where its results go.
struct EventPoll_t {
    vr::VREvent_t* pEvent;
    uint32_t unEventSize; ///< A smaller event is cut; one without room for its header is refused.

    /// Besides the events for no overlay: none, one overlay's, or with k_ulOwnOverlays those of all
    /// that this process has.
    vr::VROverlayHandle_t ulOverlayFilter = vr::k_ulOverlayHandleInvalid;
    vr::VROverlayHandle_t* pulEventOverlay = nullptr;

    vr::ETrackingUniverseOrigin eOrigin = vr::TrackingUniverseSeated;
    vr::TrackedDevicePose_t* pPose = nullptr;

    /// The slot of the caller's own cursor; null for the cursor that goes with the filter.
    uint32_t* punCursor = nullptr;
    bool bTellOverlays = false; ///< Shows the event to the overlay client too.
};

/// Reads the system's event ring for this process, and posts to it. For any thread.
class CSystemEvents {
public:
    CSystemEvents(SystemContext_t& context, const CSystemPoses& poses)
        : m_context(context), m_poses(poses), m_connectionLoss(context) {}

    /// Starts every cursor where the ring was when the process connected.
    void Reset();

    /// The next event, or the quit event that stands for the loss of the server.
    bool PollEventOrQuit(const EventPoll_t& poll);
    void AcknowledgeQuit() { m_connectionLoss.AcknowledgeQuit(); }

    /// For the driver of that index. The event's age is how far it lies ahead.
    void PostDriverEvent(const vr::VREvent_t& event, int32_t nDriver);
    void PostGlobalEvent(const vr::VREvent_t& event, uint32_t unTargetPid);
    /// Without an overlay the event stays in this process.
    void PostOverlayEvent(vr::VROverlayHandle_t ulOverlay, const vr::VREvent_t& event);
    void QueueLocalEvent(const vr::VREvent_t& event);

    /// Tells the scene application when that takes its input focus or gives it back.
    bool AddOrRemoveSystemBehaviorFlag(uint32_t unFlags, bool bAdd);

private:
    struct Polled_t {
        vr::VREvent_t event;
        vr::VROverlayHandle_t ulOverlay = vr::k_ulOverlayHandleInvalid;
    };

    /// Null for a handle that no overlay can have.
    CEventRingReader* FindCursor(vr::VROverlayHandle_t ulOverlayFilter);
    std::optional<Polled_t> PollEventInternal(vr::VROverlayHandle_t ulFilter,
                                              CEventRingReader& cursor);
    std::optional<Polled_t> ReadFromRing(CEventRingReader& cursor) const;
    std::optional<Polled_t> TakeLocalEvent();
    bool IsAccepted(const Polled_t& polled, vr::VROverlayHandle_t ulFilter) const;
    void NoteEvent(const vr::VREvent_t& event, vr::VROverlayHandle_t ulFilter) const;

    void WriteEventRecord(const VREventRecord_t& record);
    void PostInputFocusEvents(bool bCaptured);

    SystemContext_t& m_context;
    const CSystemPoses& m_poses;
    CConnectionLoss m_connectionLoss;

    std::mutex m_pollMutex; ///< Guards every cursor. Taken before the ring and the local queue.
    CEventRingReader m_mainCursor;
    std::array<CEventRingReader, vr::k_unMaxOverlayCount> m_overlayCursors{};

    std::mutex m_localMutex;
    std::deque<vr::VREvent_t> m_localEvents;
};
