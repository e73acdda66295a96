#pragma once

#include "amdlvr64/liquidvrobjects.h"
#include "motionmatch/lumapicture.h"

#include <condition_variable>
#include <optional>

// The stand-in's motion estimation. Its NV12 surfaces are one shareable R8 texture each, the luma
// rows above the chroma rows as NV12 lies in memory, since two-plane textures cannot be shared
// here. Estimations run one after another on the estimator's own thread.

class CMotionSurface final : public CALVRObject<IALVRSurface> {
public:
    CMotionSurface(gpu::CRef<gpu::ITexture> pTexture, uint32_t unLumaHeight)
        : m_pTexture(std::move(pTexture)), m_unLumaHeight(unLumaHeight) {}

    gpu::ITexture& GetTexture() const { return *m_pTexture; }
    uint32_t GetLumaHeight() const { return m_unLumaHeight; }
    /// On the thread that holds the device's immediate context.
    bool ReadLuma(LumaPicture_t& picture) { return m_reader.Read(*m_pTexture, picture); }
    ALVR_RESULT GetApiResource(uint32_t unKind, void** ppResource) override;

private:
    const gpu::CRef<gpu::ITexture> m_pTexture;
    const uint32_t m_unLumaHeight;
    CLumaReader m_reader;
};

class CBuffer final : public CALVRObject<IALVRBuffer> {
public:
    explicit CBuffer(uint32_t unSize) : m_data(unSize) {}

    std::span<uint8_t> GetData() { return m_data; }
    ALVR_RESULT Map(void** ppData) override;
    ALVR_RESULT Unmap() override;

private:
    std::vector<uint8_t> m_data;
    std::atomic<bool> m_bMapped = false;
};

class CComputeContext final : public CALVRObject<IALVRComputeContext> {
public:
    explicit CComputeContext(gpu::IDevice& device) : m_pDevice(&device) {}

    ALVR_RESULT CreateBuffer(uint32_t unSize, IALVRBuffer** ppBuffer) override;
    ALVR_RESULT CreateNV12Surface(uint32_t unWidth, uint32_t unHeight,
                                  IALVRSurface** ppSurface) override;
    ALVR_RESULT CreateSurfaceView(IALVRSurface* pParent, uint32_t unFormatCode,
                                  IALVRSurface** ppView) override;

private:
    const gpu::CRef<gpu::IDevice> m_pDevice;
};

class CMotionQuery final : public CALVRObject<IALVRMotionQuery> {
public:
    void Finish();
    void WaitUntilFinished();

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_bFinished = false;
};

class CMotionEstimator final : public CALVRObject<IALVRMotionEstimator> {
public:
    static constexpr ALVRMotionEstimatorDesc_t k_desc = {2048, 2048, 16, 16};

    CMotionEstimator(gpu::IDevice& device, uint32_t unWidth, uint32_t unHeight)
        : m_pDevice(&device), m_unWidth(unWidth), m_unHeight(unHeight) {}

    ALVR_RESULT GetDesc(ALVRMotionEstimatorDesc_t* pDesc) override;
    ALVR_RESULT Open() override;
    ALVR_RESULT Close() override;
    ALVR_RESULT SubmitCompute(IALVRComputeContext* pContext, IALVRSurface* pInput,
                              IALVRSurface* pReference, IALVRBuffer* pOutput,
                              IALVRMotionQuery** ppQuery) override;
    ALVR_RESULT QueryMotionVectors(IALVRMotionQuery* pQuery) override;

private:
    ~CMotionEstimator() override;

    struct Job_t {
        CMotionSurface* pInput; ///< Each referenced until done.
        CMotionSurface* pReference;
        CBuffer* pOutput;
        CMotionQuery* pQuery;
    };
    void Run(std::stop_token stop);
    bool NoJobWaits();
    void Estimate(const Job_t& job);

    const gpu::CRef<gpu::IDevice> m_pDevice;
    const uint32_t m_unWidth;
    const uint32_t m_unHeight;
    LumaPicture_t m_input; ///< The estimator's thread's, kept for the next job.
    LumaPicture_t m_reference;
    std::mutex m_mutex;
    std::condition_variable_any m_jobAdded;
    std::vector<Job_t> m_jobs;              ///< Under the mutex.
    os::CEvent m_delay{os::EReset::Manual}; ///< Never set: what a slower engine waits on.
    std::jthread m_thread;                  ///< Runs while open.
};
