/*
 * Plays a camera that delivers the same picture 30 times a second from a thread of its own. The
 * picture is encoded once and kept until the scene or format changes; each tick only adds a new
 * sequence number and times. m_mutex guards the state, the picture and the buffers, and is
 * released before the sink is called, so that the sink can fetch frames. A server buffer goes from
 * free to filled, is taken by TakeFrame and becomes free again through ReturnFrame or Stop.
 */
#include "driver_null/camerastream.h"

#include "os/thread.h"
#include "rtpanel/panel/vsyncclock.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr int k_nFramesPerSecond = 30;
constexpr uint32_t k_unBlockHeaderSize = 512;

double ToSeconds(int64_t nTicks) {
    return static_cast<double>(nTicks) / os::k_nTicksPerSecond;
}

} // namespace

CCameraStream::CCameraStream(const DriverServices_t& services, ECameraStreamFormat eFormat)
    : m_pQueues(GetDriverInterface<IVRBlockQueue>(*services.pContext, IVRBlockQueue_Version)),
      m_paths(GetDriverInterface<IVRPaths>(*services.pContext, IVRPaths_Version)) {
    // A failure is only logged. Without the interface the handle keeps its invalid initial value,
    // for which WriteToQueue and the destructor test, so the server's buffers are still served.
    if (!m_pQueues ||
        m_pQueues->CreateQueue(&m_ulQueue, k_pchRawFrameQueuePath, CameraScene_t::k_unMaxFrameSize,
                               k_unBlockHeaderSize, k_nBufferCount, 0) != BlockQueueError_None)
        services.pLog->Log("Cannot create the camera's frame queue\n");
    m_paths.Set<int32_t>(m_ulQueue, k_pchRawFrameWidthPath, CameraScene_t::k_unWidth);
    m_paths.Set<int32_t>(m_ulQueue, k_pchRawFrameHeightPath, CameraScene_t::k_unHeight);
    // Comes after the queue's creation because it also writes the format to the queue's
    // properties.
    SetFormat(eFormat);
}

CCameraStream::~CCameraStream() {
    // The order matters: the event ends the wait in Run, assigning an empty jthread joins the old
    // thread, and only then can the queue go, as the thread writes to it.
    m_quit.Set();
    m_thread = {};
    if (m_ulQueue)
        m_pQueues->DestroyQueue(m_ulQueue);
}

ECameraStreamFormat CCameraStream::GetFormat() {
    const std::scoped_lock lock(m_mutex);
    return m_eFormat;
}

bool CCameraStream::SetFormat(ECameraStreamFormat eFormat) {
    const std::scoped_lock lock(m_mutex);
    // Paused counts as running here. Asking for the format already in use succeeds, and another
    // one is refused until Stop.
    if (m_eState != EState::Stopped)
        return eFormat == m_eFormat;
    m_eFormat = eFormat;
    m_frame.clear();
    m_paths.Set<int32_t>(m_ulQueue, k_pchRawFrameFormatPath, eFormat);
    return true;
}

void CCameraStream::SetScene(const CameraScene_t& scene) {
    const std::scoped_lock lock(m_mutex);
    m_scene = scene;
    m_frame.clear();
}

void CCameraStream::SetClaimedSize(std::optional<uint32_t> unSize) {
    const std::scoped_lock lock(m_mutex);
    m_unClaimedSize = unSize;
}

void CCameraStream::Start() {
    const std::scoped_lock lock(m_mutex);
    // Only a start from Stopped restarts the elapsed time. A start while paused just resumes.
    if (std::exchange(m_eState, EState::Running) == EState::Stopped)
        m_nStartTicks = os::GetTicks();
    // The thread outlives Stop and idles through its ticks, so a later start finds it still
    // joinable and reuses it.
    if (!m_thread.joinable())
        m_thread = std::jthread([this] { Run(); });
}

void CCameraStream::Stop() {
    // ProduceFrame holds this lock while it copies, so no write to a buffer is under way once Stop
    // returns. Frames still held by a taker are counted as free too.
    const std::scoped_lock lock(m_mutex);
    m_eState = EState::Stopped;
    m_filled.clear();
    for (Buffer_t& buffer : m_buffers)
        buffer.bFree = true;
}

bool CCameraStream::SetPaused(bool bPaused) {
    const std::scoped_lock lock(m_mutex);
    if (m_eState == EState::Stopped)
        return false;
    // The start time stays, so elapsed time includes the pauses.
    m_eState = bPaused ? EState::Paused : EState::Running;
    return true;
}

CCameraStream::EState CCameraStream::GetState(float& flElapsedSeconds) {
    const std::scoped_lock lock(m_mutex);
    flElapsedSeconds = m_eState == EState::Stopped ? 0 : ToSeconds(os::GetTicks() - m_nStartTicks);
    return m_eState;
}

void CCameraStream::SetBuffers(std::span<void* const> buffers) {
    const std::scoped_lock lock(m_mutex);
    // The waiting frames point into the old buffers and must go with them. Each new pointer must
    // lead to k_unBufferSize bytes, which remain the caller's.
    m_filled.clear();
    m_buffers.clear();
    for (void* pBuffer : buffers)
        m_buffers.push_back({static_cast<CameraFrameRecord_t*>(pBuffer), true});
}

CameraFrameRecord_t* CCameraStream::TakeFrame() {
    const std::scoped_lock lock(m_mutex);
    if (m_filled.empty())
        return nullptr;
    // The oldest frame goes first. Its buffer stays in use until it is returned or the stream
    // stops.
    CameraFrameRecord_t* const pFrame = m_filled.front();
    m_filled.pop_front();
    return pFrame;
}

void CCameraStream::ReturnFrame(CameraFrameRecord_t* pFrame) {
    const std::scoped_lock lock(m_mutex);
    // A pointer that is not among the current buffers is ignored. So is a frame still waiting in
    // m_filled: freeing it would let the next tick overwrite it and list it twice.
    const auto buffer = std::ranges::find(m_buffers, pFrame, &Buffer_t::pRecord);
    if (buffer != m_buffers.end() && std::ranges::count(m_filled, pFrame) == 0)
        buffer->bFree = true;
}

void CCameraStream::SetSink(ICameraVideoSinkCallback* pSink) {
    // Only a sink that is replaced must be waited for.
    ICameraVideoSinkCallback* const pOld = m_pSink.exchange(pSink);
    // Run reads m_pSink and calls it under this mutex. As the exchange came first, getting the
    // lock means that the old sink's last call is over and that later calls see the new one. The
    // mutex is not recursive, so a sink cannot be replaced from its own callback.
    if (pOld && pOld != pSink)
        const std::scoped_lock lock(m_sinkMutex);
}

void CCameraStream::Run() {
    os::SetThreadName(os::GetCurrentThreadId(), "NullCamera");
    const CVsyncClock shutter({.nTicks = os::GetTicks()}, k_nFramesPerSecond);
    // Wait returns false when the deadline passes, which is a tick, and true when the destructor
    // sets the event.
    while (!m_quit.Wait(os::CDeadline::AtTicks(shutter.GetNext().nTicks))) {
        if (!ProduceFrame())
            continue;
        // Taken only after ProduceFrame has let go of m_mutex. The order is m_sinkMutex, then
        // m_mutex, and must not be reversed elsewhere.
        const std::scoped_lock lock(m_sinkMutex);
        if (ICameraVideoSinkCallback* pSink = m_pSink)
            pSink->OnFramesAvailable();
    }
}

bool CCameraStream::ProduceFrame() {
    const std::scoped_lock lock(m_mutex);
    if (m_eState != EState::Running)
        return false;
    if (m_frame.empty())
        m_frame = m_scene.Encode(m_eFormat);

    const int64_t nNow = os::GetTicks();
    CameraFrameRecord_t record{};
    record.unStreamFormat = m_eFormat;
    record.unWidth = CameraScene_t::k_unWidth;
    record.unHeight = CameraScene_t::k_unHeight;
    record.unDataSize = static_cast<uint32_t>(m_frame.size());
    // Counts every produced frame, even one that finds no free buffer, and Stop does not reset it.
    // If frames 8 and 9 find none, the taker sees 7 followed by 10.
    record.unFrameSequence = ++m_unSequence;
    record.flElapsedTime = ToSeconds(nNow - m_nStartTicks);
    record.flDeliveryRate = k_nFramesPerSecond;
    record.flFrameTimeMonotonic = ToSeconds(nNow);
    record.ulServerTimeTicks = nNow;
    record.pose.eTrackingResult = TrackingResult_Uninitialized;
    WriteToQueue(record);
    WriteToBuffer(record);
    return true;
}

void CCameraStream::WriteToQueue(const CameraFrameRecord_t& record) {
    PropertyContainerHandle_t ulBlock = 0;
    void* pData = nullptr;
    if (!m_ulQueue ||
        m_pQueues->AcquireWriteBlock(m_ulQueue, &ulBlock, &pData) != BlockQueueError_None)
        return;
    std::ranges::copy(m_frame, static_cast<uint8_t*>(pData));
    m_paths.Set<uint64_t>(ulBlock, k_pchRawFrameSequencePath, record.unFrameSequence);
    // A claimed size changes only the number that is reported; the data copied above is the whole
    // frame either way.
    m_paths.Set<int32_t>(ulBlock, k_pchRawFrameSizePath,
                         static_cast<int32_t>(m_unClaimedSize.value_or(record.unDataSize)));
    m_paths.Set(ulBlock, k_pchRawFrameTimePath, record.flFrameTimeMonotonic);
    m_paths.Set(ulBlock, k_pchRawFrameServerTicksPath, record.ulServerTimeTicks);
    m_paths.Set(ulBlock, k_pchRawFrameDeliveryRatePath, record.flDeliveryRate);
    m_paths.Set(ulBlock, k_pchRawFrameElapsedTimePath, record.flElapsedTime);
    // Comes last, once the data and all properties are in the block.
    m_pQueues->ReleaseWriteBlock(m_ulQueue, ulBlock);
}

void CCameraStream::WriteToBuffer(const CameraFrameRecord_t& record) {
    // With no buffer free the frame is skipped here, though the queue has already been given it.
    const auto buffer = std::ranges::find(m_buffers, true, &Buffer_t::bFree);
    if (buffer == m_buffers.end())
        return;
    buffer->bFree = false;
    CameraFrameRecord_t* const pRecord = buffer->pRecord;
    // The picture lies directly behind the record in the same buffer.
    auto* const pData = reinterpret_cast<uint8_t*>(pRecord + 1);
    *pRecord = record;
    // The index and the data pointer differ for each buffer, so they are set after the record is
    // copied over, which would otherwise reset them to zero.
    pRecord->unBufferIndex = static_cast<uint32_t>(buffer - m_buffers.begin());
    pRecord->pData = pData;
    std::ranges::copy(m_frame, pData);
    m_filled.push_back(pRecord);
}
