#pragma once

#include "motionmatch/lumapicture.h"
#include "nvencodeapi64/hevcencoder.h"
#include "os/event.h"
#include "outside/nvencode.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The stand-in encoder's objects. A session, its registrations and buffers are used from the
// thread that owns the device's immediate context; only a buffer's estimation runs beside it.

struct Registration_t {
    gpu::ITexture* pTexture = nullptr; ///< Kept alive by the caller while registered.
    /// Instead of a texture: compute memory, rows `unPitch` bytes apart.
    const uint8_t* pMemory = nullptr;
    uint32_t unPitch = 0;
    EVideoEncBufferFormat eFormat = VideoEncBuffer_Undefined;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    bool bMapped = false;
    CLumaReader reader;
    /// Of a texture that an encoding session encodes: what its pictures are read back through.
    gpu::CRef<gpu::ITexture> pReadback;
};

/// Where one estimation's vectors go, one record per 16×16 macroblock. Estimations run one after
/// another on the buffer's own thread, so that a run never waits for the one before it; a run
/// that is still waiting to start when another comes is dropped, as its vectors would be stale.
class CMotionVectorBuffer {
public:
    CMotionVectorBuffer();
    ~CMotionVectorBuffer();

    /// Hands the two pictures to the buffer's thread; the event is set when they are matched.
    void Start(LumaPicture_t reference, LumaPicture_t input, os::CEvent* pEvent,
               uint32_t unDelayMs);
    /// Pictures that runs have finished with, to read the next into.
    CSparePictures& GetSparePictures() { return m_sparePictures; }
    NVENCSTATUS Lock(VideoEncLockBitstream_t& lock);
    NVENCSTATUS Unlock();

    os::CEvent* m_pEvent = nullptr; ///< Registered by the session.

private:
    struct Job_t {
        LumaPicture_t reference;
        LumaPicture_t input;
        os::CEvent* pEvent = nullptr;
        uint32_t unDelayMs = 0;
    };
    void Run(std::stop_token stop);
    /// Empty when the buffer is closing while it waits.
    std::optional<std::vector<VideoEncMacroblockVectors_t>> Estimate(const Job_t& job);
    /// Under the mutex: the newest run's vectors become the ones that Lock gives.
    void Publish();

    std::mutex m_mutex;
    std::condition_variable_any m_jobAdded;
    std::optional<Job_t> m_nextJob; ///< Under the mutex.
    CSparePictures m_sparePictures;
    uint64_t m_ulStarted = 0;                               ///< Runs asked for, under the mutex.
    std::vector<VideoEncMacroblockVectors_t> m_macroblocks; ///< Under the mutex.
    /// The newest run's, while the caller still holds the last ones locked.
    std::optional<std::vector<VideoEncMacroblockVectors_t>> m_finished;
    bool m_bDone = false;
    bool m_bLocked = false;
    os::CEvent m_stop{os::EReset::Manual};
    std::jthread m_thread; ///< Last, so that it stops before the rest goes.
};

/// A session on a Direct3D 11 device reads textures; one on a compute context, device memory.
class CEncoderSession {
public:
    CEncoderSession(gpu::IDevice* pDevice, uint32_t unApiVersion)
        : m_pDevice(pDevice), m_unApiVersion(unApiVersion) {}

    /// 13.0 sessions estimate motion, 11.1 sessions encode HEVC.
    bool Encodes() const { return m_unApiVersion == k_unVideoEncApiVersion11_1; }
    /// A capability of the GPU for the codec, as this session's interface knows it.
    NVENCSTATUS GetCaps(const VideoEncGuid_t& codec, uint32_t unCapability, int32_t& nValue);
    const char* GetLastError() const { return m_pchLastError; }

    NVENCSTATUS Initialize(const VideoEncInitializeParams_t& params);
    NVENCSTATUS Register(const VideoEncRegisterResource_t& resource, void** ppRegistered);
    NVENCSTATUS Run(const VideoEncMotionEstimationParams_t& params);
    NVENCSTATUS Reconfigure(const VideoEncReconfigureParams_t& params);
    NVENCSTATUS EncodePicture(const VideoEncPictureParams_t& params);
    /// A bitstream buffer or completion event, from when it is made or registered until it is
    /// forgotten, before it goes: pictures still in the engine then leave it alone.
    void Adopt(const void* pObject) {
        if (m_pHevc)
            m_pHevc->Adopt(pObject);
    }
    void Forget(const void* pObject) {
        if (m_pHevc)
            m_pHevc->Forget(pObject);
    }

private:
    /// What the encoder reads of a registration, into the picture.
    static bool ReadInput(Registration_t& registration, LumaPicture_t& picture);

    gpu::IDevice* m_pDevice; ///< Null over a compute context.
    uint32_t m_unApiVersion;
    const char* m_pchLastError = "";
    uint32_t m_unWidth = 0;
    uint32_t m_unHeight = 0;
    bool m_bInitialized = false;
    std::unique_ptr<CHevcEncoder> m_pHevc; ///< Of an initialised 11.1 session.
};
