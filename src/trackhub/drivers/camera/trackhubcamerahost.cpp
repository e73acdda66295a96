/*
 * Creates the shared frame buffers of a camera, lends them to its driver and passes the frames
 * between driver and clients. Enable opens the shared memory and then hands the buffers over;
 * Disable stops the stream and takes them back. In between, each OnFramesAvailable call moves
 * buffer numbers through two rings in the shared header, ready frames going out and used ones
 * coming in. m_lentToClients records which buffers are out, so that each goes back to the driver
 * once per loan.
 */
#include "trackhub/drivers/camera/trackhubcamerahost.h"

#include "vrcore/log.h"
#include "vrcore/timer.h"

using namespace vr;

std::optional<CameraBuffering_t> CTrackHubCameraHost::Enable() {
    const std::scoped_lock lock(m_controlMutex);
    // A buffer count above 0 marks the camera as enabled, so a second Enable only reports the
    // buffers it has. If the handover fails after the opening succeeded, closing undoes the
    // opening.
    if (m_state.GetFrameBufferCount() == 0 && !(OpenSharedState() && HandOverBuffers())) {
        CloseSharedState();
        return std::nullopt;
    }
    return CameraBuffering_t{static_cast<uint32_t>(m_state.GetFrameBufferCount()),
                             static_cast<uint32_t>(m_state.GetFrameBufferSize())};
}

void CTrackHubCameraHost::Disable() {
    const std::scoped_lock lock(m_controlMutex);
    m_camera.StopVideoStream();
    CloseSharedState();
}

bool CTrackHubCameraHost::OpenSharedState() {
    // Built in a local and moved to m_state only when complete, so a failure leaves m_state as it
    // was and the driver is asked for its needs without the frame lock.
    CTrackedCameraSharedState state;
    if (!state.Init(ECameraStreamRole::Server, static_cast<int32_t>(m_unDevice)))
        return false;

    int32_t nCount = 0;
    uint32_t unSize = 0;
    if (!m_camera.GetFrameBufferingNeeds(&nCount, &unSize)) {
        LogWithLevel(LogLevel_Error,
                     "Failed to get camera frame buffering requirements for device index %u\n",
                     m_unDevice);
        return false;
    }
    // The size is passed on as a signed number, and a larger one wouldn't fit.
    if (unSize > INT32_MAX || !state.CreateFrameBuffers(ECameraStreamRole::Server, nCount,
                                                        static_cast<int32_t>(unSize))) {
        LogWithLevel(LogLevel_Error, "Failed to init camera frame buffering for device index %u\n",
                     m_unDevice);
        return false;
    }

    const std::scoped_lock lock(m_frameMutex);
    m_state = std::move(state);
    m_lentToClients.assign(m_state.GetFrameBufferCount(), false);
    return true;
}

bool CTrackHubCameraHost::HandOverBuffers() {
    const int32_t nCount = m_state.GetFrameBufferCount();
    std::vector<void*> buffers;
    for (int32_t nBuffer = 0; nBuffer < nCount; ++nBuffer)
        buffers.push_back(m_state.GetFrameBuffer(nBuffer));

    // A camera that needs no buffers counts as a success, without either driver call.
    if (buffers.empty() ||
        (m_camera.SetFrameBuffering(nCount, buffers.data(), m_state.GetFrameBufferSize()) &&
         m_camera.SetVideoSinkCallback(this)))
        return true;
    LogWithLevel(LogLevel_Error, "Failed to set camera frame buffering for device index %u\n",
                 m_unDevice);
    return false;
}

void CTrackHubCameraHost::CloseSharedState() {
    // Lives until the end of the method, so the old buffers are still there while the driver lets
    // go of them. After the swap, a late OnFramesAvailable finds a count of 0 and returns.
    CTrackedCameraSharedState state;
    {
        const std::scoped_lock lock(m_frameMutex);
        std::swap(state, m_state);
    }
    // Any client can start the stream again, and the driver must not write to unmapped memory then.
    if (state.GetFrameBufferCount() > 0)
        m_camera.SetFrameBuffering(0, nullptr, 0);
}

void CTrackHubCameraHost::OnFramesAvailable() {
    const std::scoped_lock lock(m_frameMutex);
    if (m_state.GetFrameBufferCount() == 0)
        return;
    // While a client keeps the lock, the frames stay with the driver, as for a slow reader.
    const auto headerLock = m_state.Lock();
    if (!headerLock)
        return;
    PublishReadyFrames(m_state.GetHeader()->readyFrames);
    ReturnUsedFrames(m_state.GetHeader()->returnedFrames);
}

void CTrackHubCameraHost::PublishReadyFrames(TrackedCameraFrameRing_t& ring) {
    while (!TrackedCameraFrameRing_IsFull(ring)) {
        CameraFrameRecord_t* pFrame = m_camera.TakeVideoStreamFrame();
        if (!pFrame)
            return;
        if (pFrame->flTimeOffset != 0)
            pFrame->ulServerTimeTicks = GetTicks() + SecondsToTicks(pFrame->flTimeOffset);

        const uint32_t unBuffer = pFrame->unBufferIndex;
        // A frame whose number has no entry in m_lentToClients couldn't be tracked, so it goes
        // straight back to the driver.
        if (unBuffer >= m_lentToClients.size() ||
            !TrackedCameraFrameRing_Push(ring, static_cast<int32_t>(unBuffer))) {
            m_camera.ReturnVideoStreamFrame(pFrame);
            return;
        }
        m_lentToClients[unBuffer] = true;
    }
}

/// Clients write this ring, so neither its counters nor its numbers are taken on trust.
void CTrackHubCameraHost::ReturnUsedFrames(TrackedCameraFrameRing_t& ring) {
    // The difference is the number of unread entries. If it exceeds the capacity, only the newest
    // entries are kept: with a capacity of, say, 8, a write counter of 20 and a read counter of 5,
    // reading resumes at 12.
    if (ring.unWriteCounter - ring.unReadCounter > ring.k_unCapacity)
        ring.unReadCounter = ring.unWriteCounter - ring.k_unCapacity;

    for (int32_t nBuffer = 0; TrackedCameraFrameRing_Pop(ring, &nBuffer);) {
        void* pBuffer = m_state.GetFrameBuffer(nBuffer);
        // The pointer is tested first, so the vector is indexed only for a number that has a
        // buffer. A buffer returned twice is skipped the second time, as the driver may already be
        // filling it again.
        if (!pBuffer || !m_lentToClients[nBuffer])
            continue;
        m_lentToClients[nBuffer] = false;
        m_camera.ReturnVideoStreamFrame(static_cast<CameraFrameRecord_t*>(pBuffer));
    }
}
