#pragma once

#include "motionmatch/lumapicture.h"
#include "os/event.h"
#include "outside/nvencode.h"

#include <mutex>
#include <thread>

// The stand-in encoder's objects. A session, its registrations and buffers are used from the
// thread that owns the device's immediate context; only a buffer's estimation runs beside it.

struct Registration_t {
    gpu::ITexture* pTexture = nullptr; ///< Kept alive by the caller while registered.
    ENvEncBufferFormat eFormat = NvEncBuffer_Undefined;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    bool bMapped = false;
};

/// Where one estimation's vectors go, one record per 16×16 macroblock.
class CMotionVectorBuffer {
public:
    ~CMotionVectorBuffer();

    /// Starts matching the two pictures on a thread of its own; the event is set when done.
    void Start(LumaPicture_t reference, LumaPicture_t input, os::CEvent* pEvent,
               uint32_t unDelayMs);
    NVENCSTATUS Lock(NvEncLockBitstream_t& lock);
    NVENCSTATUS Unlock();

    os::CEvent* m_pEvent = nullptr; ///< Registered by the session.

private:
    void Estimate(const LumaPicture_t& reference, const LumaPicture_t& input, os::CEvent* pEvent,
                  uint32_t unDelayMs);

    std::mutex m_mutex;
    std::vector<NvEncMacroblockVectors_t> m_macroblocks; ///< Under the mutex.
    bool m_bDone = false;
    bool m_bLocked = false;
    os::CEvent m_stop{os::EReset::Manual};
    std::jthread m_estimation;
};

class CEncoderSession {
public:
    explicit CEncoderSession(gpu::IDevice& device) : m_device(device) {}

    NVENCSTATUS Initialize(const NvEncInitializeParams_t& params);
    NVENCSTATUS Register(const NvEncRegisterResource_t& resource, void** ppRegistered);
    NVENCSTATUS Run(const NvEncMotionEstimationParams_t& params);

private:
    gpu::IDevice& m_device;
    uint32_t m_unWidth = 0;
    uint32_t m_unHeight = 0;
    bool m_bInitialized = false;
};
