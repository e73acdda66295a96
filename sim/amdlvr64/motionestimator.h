#pragma once

#include "amdlvr64/liquidvrobjects.h"
#include "motionmatch/lumapicture.h"
#include "motionmatch/twintexture.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <list>
#include <optional>

// The stand-in's motion estimation. Its NV12 surfaces are one shareable R8 texture each, the luma
// rows above the chroma rows as NV12 lies in memory, since two-plane textures cannot be shared
// here. A submission only records GPU work on the caller's device, which copies the two surfaces'
// luma into twins shared with the estimator's own device; the estimator's pipes then read the twins
// through that device and match them, two estimations at a time, as both eyes come.

class CMotionSurface final : public CALVRObject<IALVRSurface> {
public:
    CMotionSurface(gpu::CRef<gpu::ITexture> pTexture, uint32_t unLumaHeight)
        : m_pTexture(std::move(pTexture)), m_unLumaHeight(unLumaHeight) {}

    gpu::ITexture& GetTexture() const { return *m_pTexture; }
    uint32_t GetLumaHeight() const { return m_unLumaHeight; }
    ALVR_RESULT GetApiResource(uint32_t unKind, void** ppResource) override;

private:
    const gpu::CRef<gpu::ITexture> m_pTexture;
    const uint32_t m_unLumaHeight;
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

    gpu::IDevice& GetDevice() const { return *m_pDevice; }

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

/// Estimates on threads of its own while open. SubmitCompute is called on the thread that owns
/// the immediate context of the device that the estimator was made for: only it records there.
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

    /// A surface's luma rows at the estimator's size, where the estimator's device reads them.
    struct SurfaceTwin_t {
        gpu::CRef<gpu::ITexture> pSurface; ///< Held, so that no other surface takes its place.
        TwinTexture_t twin;
        uint64_t ulLastJob = 0; ///< The newest job that reads the twin.
    };
    struct Job_t {
        gpu::CRef<gpu::ITexture> pInput; ///< The twins' sides on the estimator's device.
        gpu::CRef<gpu::ITexture> pReference;
        CBuffer* pOutput = nullptr; ///< Each referenced until done.
        CMotionQuery* pQuery = nullptr;
        uint64_t ulNumber = 0; ///< From 1, in the order of submission.
    };

    /// A thread that takes the jobs in turn with the others, each with its own pictures.
    struct Pipe_t {
        CLumaReader reader;
        LumaPicture_t input;
        LumaPicture_t reference;
        std::jthread thread; ///< Last, so that it stops before the rest goes.
    };
    static constexpr size_t k_unPipes = 2; ///< Both eyes' estimations at once.

    /// Made at the first Open and kept until the estimator goes.
    bool PrepareDevice();
    /// The surface's twin, made at its first use; null when it cannot be made. It stays in
    /// place, and the one found before it too.
    SurfaceTwin_t* FindTwin(gpu::ITexture& surface);
    void Run(Pipe_t& pipe, std::stop_token stop);
    void Estimate(const Job_t& job, Pipe_t& pipe, std::stop_token stop);
    /// The job's twins may be filled again once those of all jobs before it are read too.
    void MarkRead(uint64_t ulJob);
    void WriteVectors(const std::vector<BlockVector_t>& blocks, CBuffer& output) const;

    const gpu::CRef<gpu::IDevice> m_pDevice; ///< The caller's.
    const uint32_t m_unWidth;
    const uint32_t m_unHeight;
    gpu::CRef<gpu::IDevice> m_pEngine; ///< The estimator's own.
    std::mutex m_engineMutex;          ///< Held by a pipe that uses its immediate context.
    /// On the caller's device: the newest job whose surfaces are in their twins.
    gpu::CRef<gpu::IFence> m_pCopied;
    /// The newest job whose twins, and those of all jobs before it, the pipes have read.
    gpu::CRef<gpu::IFence> m_pRead;
    /// On the caller's thread, as are the twins, the newest used last.
    uint64_t m_ulSubmitted = 0;
    std::list<SurfaceTwin_t> m_twins;
    std::mutex m_mutex;
    std::condition_variable_any m_jobAdded;
    std::deque<Job_t> m_jobs;          ///< Under the mutex, as are the reads.
    uint64_t m_ulReadThrough = 0;      ///< What m_pRead is set to.
    std::vector<uint64_t> m_readAhead; ///< Jobs read before one before them.
    os::CEvent m_delay{
        os::EReset::Manual}; ///< Set only when closing: what a slower engine waits on.
    std::array<Pipe_t, k_unPipes> m_pipes; ///< Running while open.
};
