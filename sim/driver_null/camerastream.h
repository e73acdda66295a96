#pragma once

#include "driver_null/camerascene.h"
#include "os/event.h"
#include "tandril/blockqueue.h"
#include "tandril/driver.h"

#include <deque>
#include <mutex>
#include <optional>
#include <thread>

/// The simulated camera's frames. Each goes to the compositor's block queue, and to one of the
/// server's frame buffers if one is free. For any thread.
class CCameraStream {
public:
    static constexpr int32_t k_nBufferCount = 4;
    static constexpr uint32_t k_unBufferSize =
        sizeof(vr::CameraFrameRecord_t) + CameraScene_t::k_unMaxFrameSize;

    enum class EState { Stopped, Running, Paused };

    CCameraStream(const vr::DriverServices_t& services, vr::ECameraStreamFormat eFormat);
    ~CCameraStream();

    vr::ECameraStreamFormat GetFormat();
    /// False while the stream runs.
    bool SetFormat(vr::ECameraStreamFormat eFormat);
    void SetScene(const CameraScene_t& scene);
    /// The size that the compositor's queue is told its frames have; empty for the true one.
    void SetClaimedSize(std::optional<uint32_t> unSize);

    void Start();
    /// No buffer is touched between this and the next start, when all count as free again.
    void Stop();
    /// False when the stream is stopped.
    bool SetPaused(bool bPaused);
    EState GetState(float& flElapsedSeconds);

    void SetBuffers(std::span<void* const> buffers);
    vr::CameraFrameRecord_t* TakeFrame();
    void ReturnFrame(vr::CameraFrameRecord_t* pFrame);
    void SetSink(vr::ICameraVideoSinkCallback* pSink);

private:
    struct Buffer_t {
        vr::CameraFrameRecord_t* pRecord;
        bool bFree;
    };

    void Run();
    bool ProduceFrame();
    void WriteToQueue(const vr::CameraFrameRecord_t& record);
    void WriteToBuffer(const vr::CameraFrameRecord_t& record);

    vr::IVRBlockQueue* const m_pQueues;
    const vr::CPathAccessor m_paths;
    vr::PropertyContainerHandle_t m_ulQueue = vr::k_ulInvalidPropertyContainer;

    std::mutex m_mutex;
    EState m_eState = EState::Stopped;
    vr::ECameraStreamFormat m_eFormat = vr::CameraStreamFormat_Unknown;
    CameraScene_t m_scene;
    std::vector<uint8_t> m_frame; ///< The encoded scene; empty after a change.
    std::optional<uint32_t> m_unClaimedSize;
    int64_t m_nStartTicks = 0;
    uint32_t m_unSequence = 0;
    std::vector<Buffer_t> m_buffers;
    std::deque<vr::CameraFrameRecord_t*> m_filled;

    std::mutex m_sinkMutex; ///< Held while the sink runs, which takes m_mutex.
    std::atomic<vr::ICameraVideoSinkCallback*> m_pSink = nullptr;

    os::CEvent m_quit;
    std::jthread m_thread; ///< From the first start on.
};
