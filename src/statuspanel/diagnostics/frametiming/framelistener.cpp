/*
 * Polls the compositor on a timer and passes its new frame records to registered function
 * pointers. Each timeout copies the records into m_newest, and DeliverNewFrames picks those after
 * m_unLastFrameIndex and returns the index to remember for the next poll. Start and the timeout
 * share that index, while adding or removing listeners leaves it alone.
 */
#include "statuspanel/diagnostics/frametiming/framelistener.h"

#include "tandril/scenemixer.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <algorithm>

using namespace vr;

// With last index 5 and records 4, 5, 6, 7, it skips 4 and 5, delivers 6 and 7 and returns 7. An
// empty copy, or one whose newest record was already delivered, returns the last index unchanged.
uint32_t DeliverNewFrames(std::span<const FrameTiming_t> newest, uint32_t unLastFrameIndex,
                          const std::function<void(const FrameTiming_t&)>& deliver) {
    if (newest.empty())
        return unLastFrameIndex;
    const FrameTiming_t& current = newest.back();
    if (current.unFrameIndex == unLastFrameIndex)
        return unLastFrameIndex;
    // k_unNoFrame is the largest uint32_t, so a real index would also compare as older than it;
    // the explicit test names the case of a fresh start.
    if (unLastFrameIndex == CQVRFrameListener::k_unNoFrame ||
        current.unFrameIndex < unLastFrameIndex) {
        deliver(current);
        return current.unFrameIndex;
    }
    // Rises with each delivery, so a repeated or out-of-order record fails the comparison in the
    // loop.
    uint32_t unDelivered = unLastFrameIndex;
    for (const FrameTiming_t& frame : newest) {
        // The ring holds each frame once, oldest first; anything else is skipped, not repeated.
        if (frame.unFrameIndex <= unDelivered || frame.unFrameIndex > current.unFrameIndex)
            continue;
        deliver(frame);
        unDelivered = frame.unFrameIndex;
    }
    return unDelivered;
}

CQVRFrameListener* CQVRFrameListener::Instance() {
    static CQVRFrameListener* s_pListener = new CQVRFrameListener;
    return s_pListener;
}

CQVRFrameListener::CQVRFrameListener() {
    m_timer.setInterval(k_nPollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CQVRFrameListener::OnFrameListenerTimeout);
}

void CQVRFrameListener::Start() {
    if (m_timer.isActive())
        return;
    m_timer.start();
    // Forgets the frame from before a pause, so the first poll delivers just the newest record and
    // no backlog. The timer fires from the event loop, hence not before this line has run.
    m_unLastFrameIndex = k_unNoFrame;
}

// Duplicates are refused because a pointer listed twice would be called twice for every frame.
void CQVRFrameListener::AddListener(Listener_t pfnListener) {
    if (std::ranges::find(m_listeners, pfnListener) != m_listeners.end()) {
        LogInfo("Warning: Asking to add a Frame Listener that is already in the list\n");
        return;
    }
    m_listeners.push_back(pfnListener);
}

bool CQVRFrameListener::RemoveListener(Listener_t pfnListener) {
    const size_t unRemoved = std::erase(m_listeners, pfnListener);
    if (unRemoved == 0) {
        LogInfo("Warning: Asking to remove a Frame Listener that isn't in the list\n");
        return false;
    }
    if (unRemoved != 1)
        LogInfo("Warning: Tried to remove a listener and removed %d somehow\n",
                static_cast<int>(unRemoved));
    return true;
}

void CQVRFrameListener::OnFrameListenerTimeout() {
    // Without a compositor the last index is kept, and a later poll carries on from it.
    ISceneMixer* pCompositor = SceneMixer();
    if (!pCompositor)
        return;
    // The struct size goes into the first record before each call, since the copy writes over the
    // same array.
    m_newest[0].unSize = sizeof(FrameTiming_t);
    // Clamped to the array's length, so that the span below cannot reach past m_newest whatever
    // count comes back.
    const uint32_t unCount = std::min<uint32_t>(
        pCompositor->CopyFrameTimingRecords(m_newest.data(), k_unCompositorFrameRecords),
        k_unCompositorFrameRecords);
    m_unLastFrameIndex = DeliverNewFrames(std::span(m_newest.data(), unCount), m_unLastFrameIndex,
                                          [this](const FrameTiming_t& frame) {
                                              // By index: a listener may remove itself while it is
                                              // called.
                                              for (size_t i = 0; i < m_listeners.size(); ++i)
                                                  m_listeners[i](frame);
                                          });
}
