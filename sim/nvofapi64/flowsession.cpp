#include "nvofapi64/flowsession.h"

#include "vendorcontrol/vendorcontrol.h"

#include <algorithm>
#include <chrono>

namespace {

/// R16G16_SInt, or the typeless family that such textures may be made in.
bool IsTwoInt16(gpu::EFormat eFormat) {
    return eFormat == gpu::EFormat::R16G16_SInt || eFormat == gpu::EFormat::R16G16_Typeless;
}

} // namespace

CFlowSession::CFlowSession(gpu::IDevice& device, gpu::IContext& context)
    : m_device(device), m_context(context) {}

CFlowSession::~CFlowSession() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_delay.Set();
        m_thread.join();
    }
    if (m_pEstimated)
        m_pEstimated->SetValue(m_ulSubmitted);
}

NV_OF_STATUS CFlowSession::Init(const NvOFInitParams_t& params) {
    if (m_bInitialized || params.unWidth == 0 || params.unHeight == 0 ||
        params.eMode != NvOFMode_OpticalFlow ||
        std::ranges::find(k_flowOutputGridSizes, params.unOutputGridSize) ==
            k_flowOutputGridSizes.end())
        return NvOF_InvalidParameter;
    m_pEngine = CreateEngineDevice(m_device);
    m_pEstimated = m_device.CreateFence(0, false);
    m_pCopied = m_device.CreateFence(0, false);
    if (!m_pEngine || !m_pEstimated || !m_pCopied)
        return NvOF_Generic;
    m_params = params;
    m_bInitialized = true;
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return NvOF_Success;
}

uint32_t CFlowSession::Columns() const {
    return (m_params.unWidth + m_params.unOutputGridSize - 1) / m_params.unOutputGridSize;
}

bool CFlowSession::PrepareTwin(FlowResource_t& resource) {
    if (!resource.twin) {
        const gpu::TextureDesc_t& desc = resource.pTexture->GetDesc();
        resource.twin =
            MakeTwinTexture(m_device, *m_pEngine, desc.unWidth, desc.unHeight, desc.eFormat);
    }
    return static_cast<bool>(resource.twin);
}

NV_OF_STATUS CFlowSession::Execute(const NvOFExecuteInput_t& input,
                                   const NvOFExecuteOutput_t& output) {
    if (!m_bInitialized || !input.pInputFrame || !input.pReferenceFrame || !output.pOutputBuffer)
        return NvOF_InvalidParameter;
    const uint32_t unColumns = Columns();
    const uint32_t unRows =
        (m_params.unHeight + m_params.unOutputGridSize - 1) / m_params.unOutputGridSize;
    auto& vectors = *static_cast<FlowResource_t*>(output.pOutputBuffer);
    auto* pCosts = static_cast<FlowResource_t*>(output.pOutputCostBuffer);
    for (const FlowResource_t* pResource : {&vectors, pCosts}) {
        if (!pResource)
            continue;
        const gpu::TextureDesc_t& desc = pResource->pTexture->GetDesc();
        if (!IsTwoInt16(desc.eFormat) || desc.unWidth > unColumns || desc.unHeight > unRows)
            return NvOF_InvalidParameter;
    }

    const auto read = [&](void* pResource, LumaPicture_t& picture) {
        auto* pRegistered = static_cast<FlowResource_t*>(pResource);
        return pRegistered->reader.Read(*pRegistered->pTexture, picture) &&
               picture.unWidth == m_params.unWidth && picture.unHeight == m_params.unHeight;
    };
    LumaPicture_t picture = m_sparePictures.Take(), reference = m_sparePictures.Take();
    if (!read(input.pInputFrame, picture) || !read(input.pReferenceFrame, reference))
        return NvOF_InvalidParameter;
    if (!PrepareTwin(vectors) || (pCosts && !PrepareTwin(*pCosts)))
        return NvOF_Generic;

    const std::optional<CVendorControl> control = CVendorControl::Open();
    Job_t job{.input = std::move(picture),
              .reference = std::move(reference),
              .pVectors = vectors.twin.pEngineSide,
              .pCosts = pCosts ? pCosts->twin.pEngineSide : nullptr,
              .ulNumber = ++m_ulSubmitted,
              .unDelayMs = control ? (*control)->unEstimationDelayMs : 0};
    {
        const std::scoped_lock lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobAdded.notify_one();

    // What the context records from here on sees the vectors.
    m_context.Wait(*m_pEstimated, m_ulSubmitted);
    m_context.CopyResource(*vectors.pTexture, *vectors.twin.pCallerSide);
    if (pCosts)
        m_context.CopyResource(*pCosts->pTexture, *pCosts->twin.pCallerSide);
    m_context.Signal(*m_pCopied, m_ulSubmitted);
    return NvOF_Success;
}

void CFlowSession::Run(std::stop_token stop) {
    for (;;) {
        Job_t job;
        {
            std::unique_lock lock(m_mutex);
            // Jobs left when closing get no vectors: the destructor releases the work held for
            // them.
            if (!m_jobAdded.wait(lock, stop, [&] { return !m_jobs.empty(); }) ||
                stop.stop_requested())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        Estimate(job, stop);
        // Also when closing, so that no work waits for these vectors for ever.
        m_pEstimated->SetValue(job.ulNumber);
        constexpr size_t k_unSpares = 4; // Both eyes' pairs.
        m_sparePictures.Give(std::move(job.input), k_unSpares);
        m_sparePictures.Give(std::move(job.reference), k_unSpares);
    }
}

void CFlowSession::Estimate(const Job_t& job, std::stop_token stop) {
    const std::vector<BlockVector_t> blocks = MatchBlocks(
        job.reference.View(), job.input.View(), {.unBlockSize = m_params.unOutputGridSize});
    if (job.unDelayMs != 0)
        m_delay.Wait(std::chrono::milliseconds(job.unDelayMs));

    // Quarter pixels to the library's 1/32.
    std::vector<Texel_t> vectors(blocks.size()), costs(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        vectors[i] = {static_cast<int16_t>(blocks[i].x * 8), static_cast<int16_t>(blocks[i].y * 8)};
        costs[i] = {static_cast<int16_t>(blocks[i].unCost), 0};
    }
    // The twins still hold the vectors before until the context has copied them.
    if (!WaitForFenceUnlessStopped(*m_pCopied, job.ulNumber - 1, stop))
        return;
    Upload(*job.pVectors, vectors);
    if (job.pCosts)
        Upload(*job.pCosts, costs);
    m_pEngine->GetImmediateContext().WaitForIdle();
}

void CFlowSession::Upload(gpu::ITexture& twin, const std::vector<Texel_t>& texels) {
    m_pEngine->GetImmediateContext().UpdateTexture(twin, 0, nullptr, texels.data(),
                                                   Columns() * sizeof(Texel_t));
}
