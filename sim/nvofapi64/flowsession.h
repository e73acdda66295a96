#pragma once

#include "gpu/context.h"
#include "gpu/device.h"
#include "motionmatch/lumapicture.h"
#include "motionmatch/twintexture.h"
#include "os/event.h"
#include "outside/nvopticalflow.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

/// What a session's vectors may each stand for: blocks of this many pixels on a side.
inline constexpr std::array<uint32_t, 3> k_flowOutputGridSizes = {1, 2, 4};

/// A texture registered with a session. An output also gets a twin, shared with the engine's own
/// device, that the engine writes and the session's context copies from.
struct FlowResource_t {
    gpu::ITexture* pTexture; ///< Kept alive by the caller while registered.
    CLumaReader reader;
    TwinTexture_t twin; ///< The session's device is the caller's side.
};

/// An optical-flow session. Execute reads the two pictures through the session's context, on the
/// thread that owns it, and returns: the engine's own thread matches them and writes the vectors
/// through a device of its own. Work that the context records after Execute waits on the GPU until
/// they are in the output, as it would behind the real engine; the caller's thread never waits
/// for the estimation.
class CFlowSession {
public:
    CFlowSession(gpu::IDevice& device, gpu::IContext& context);
    /// Releases any GPU work still held for an estimation.
    ~CFlowSession();

    NV_OF_STATUS Init(const NvOFInitParams_t& params);
    bool IsInitialized() const { return m_bInitialized; }
    NV_OF_STATUS Execute(const NvOFExecuteInput_t& input, const NvOFExecuteOutput_t& output);

private:
    using Texel_t = std::array<int16_t, 2>;
    struct Job_t {
        LumaPicture_t input;
        LumaPicture_t reference;
        gpu::CRef<gpu::ITexture> pVectors; ///< Engine twins; no costs when null.
        gpu::CRef<gpu::ITexture> pCosts;
        uint64_t ulNumber = 0; ///< From 1, in the order of the calls.
        uint32_t unDelayMs = 0;
    };

    uint32_t Columns() const;
    /// The output's twin, made at its first use; false when it cannot be made.
    bool PrepareTwin(FlowResource_t& resource);
    void Run(std::stop_token stop);
    void Estimate(const Job_t& job, std::stop_token stop);
    void Upload(gpu::ITexture& twin, const std::vector<Texel_t>& texels);

    gpu::IDevice& m_device;
    gpu::IContext& m_context;
    NvOFInitParams_t m_params{};
    bool m_bInitialized = false;
    gpu::CRef<gpu::IDevice> m_pEngine;
    /// On the session's device: the newest job whose vectors are in its twins.
    gpu::CRef<gpu::IFence> m_pEstimated;
    /// The newest job whose vectors the context has copied out of the twins, which the next job
    /// may then overwrite.
    gpu::CRef<gpu::IFence> m_pCopied;
    uint64_t m_ulSubmitted = 0; ///< On the context's thread.

    std::mutex m_mutex;
    std::condition_variable_any m_jobAdded;
    std::deque<Job_t> m_jobs;       ///< Under the mutex.
    CSparePictures m_sparePictures; ///< Of jobs done, for the next to read into.
    os::CEvent m_delay{
        os::EReset::Manual}; ///< Set only when closing: what a slower engine waits on.
    std::jthread m_thread;   ///< Last, so that it stops before the rest goes.
};
