/*
 * Estimates motion between two NV12 surfaces and gives one vector for each 8×8 block of luma.
 * SubmitCompute, on the caller's thread, records copies of both surfaces' luma into shared twins
 * and queues a numbered job. The threads started by Open take the jobs, read the twins through a
 * second device, match them and write the vectors into the caller's buffer. Two fences order the
 * devices: m_pCopied tells a pipe that its twins are filled, m_pRead tells the caller's device
 * that they may be overwritten. Open has to come before SubmitCompute, and the query is waited for
 * before the buffer is read.
 */
#include "amdlvr64/motionestimator.h"

#include "gpu/context.h"
#include "gpu/device.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr uint32_t k_unLumaViewFormat = 62;
constexpr uint32_t k_unChromaViewFormat = 50;
/// Twins kept for surfaces: the caller's inputs and references of both eyes, with room to spare.
constexpr size_t k_unMostTwins = 16;

} // namespace

// The pointer is lent: no reference is added here, so the surface has to outlive its use.
ALVR_RESULT CMotionSurface::GetApiResource(uint32_t unKind, void** ppResource) {
    if (unKind != ALVRResource_D3D11Texture || !ppResource)
        return ALVR_INVALID_ARGUMENT;
    *ppResource = m_pTexture.Get();
    return ALVR_OK;
}

ALVR_RESULT CBuffer::Map(void** ppData) {
    // A null ppData is refused before the flag is touched, so that call does not leave the buffer
    // mapped. A second Map without an Unmap between is refused.
    if (!ppData || m_bMapped.exchange(true))
        return ALVR_INVALID_ARGUMENT;
    *ppData = m_data.data();
    return ALVR_OK;
}

ALVR_RESULT CBuffer::Unmap() {
    return m_bMapped.exchange(false) ? ALVR_OK : ALVR_INVALID_ARGUMENT;
}

ALVR_RESULT CComputeContext::CreateBuffer(uint32_t unSize, IALVRBuffer** ppBuffer) {
    if (!ppBuffer || unSize == 0)
        return ALVR_INVALID_ARGUMENT;
    *ppBuffer = new CBuffer(unSize);
    return ALVR_OK;
}

ALVR_RESULT CComputeContext::CreateNV12Surface(uint32_t unWidth, uint32_t unHeight,
                                               IALVRSurface** ppSurface) {
    // Chroma has half the luma's size in both directions, so odd sizes cannot be laid out.
    if (!ppSurface || unWidth == 0 || unHeight == 0 || unWidth % 2 || unHeight % 2)
        return ALVR_INVALID_ARGUMENT;
    // For 1920×1080 this is a texture of 1620 rows: 1080 of luma, then 540 of interleaved chroma.
    gpu::CRef<gpu::ITexture> pTexture =
        m_pDevice->CreateTexture({.unWidth = unWidth,
                                  .unHeight = unHeight * 3 / 2,
                                  .eFormat = gpu::EFormat::R8_UNorm,
                                  .unBindFlags = gpu::Bind_RenderTarget | gpu::Bind_ShaderResource,
                                  .unMiscFlags = gpu::Misc_Shared});
    if (!pTexture)
        return ALVR_FAIL;
    *ppSurface = new CMotionSurface(std::move(pTexture), unHeight);
    return ALVR_OK;
}

ALVR_RESULT CComputeContext::CreateSurfaceView(IALVRSurface* pParent, uint32_t unFormatCode,
                                               IALVRSurface** ppView) {
    auto* pSurface = dynamic_cast<CMotionSurface*>(pParent);
    // Either format gives a second object over the same whole texture with the same luma height;
    // the code is checked but not kept.
    if (!pSurface || !ppView ||
        (unFormatCode != k_unLumaViewFormat && unFormatCode != k_unChromaViewFormat))
        return ALVR_INVALID_ARGUMENT;
    *ppView = new CMotionSurface(gpu::CRef<gpu::ITexture>(&pSurface->GetTexture()),
                                 pSurface->GetLumaHeight());
    return ALVR_OK;
}

void CMotionQuery::Finish() {
    const std::scoped_lock lock(m_mutex);
    // The flag is never cleared, so a wait that begins after this returns at once.
    m_bFinished = true;
    m_finished.notify_all();
}

void CMotionQuery::WaitUntilFinished() {
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return m_bFinished; });
}

CMotionEstimator::~CMotionEstimator() {
    // The jthreads would stop and join by themselves, but Close also sets m_delay, which cuts
    // short a delay that a pipe is in. If the estimator is not open, Close just returns ALVR_FAIL.
    Close();
}

ALVR_RESULT CMotionEstimator::GetDesc(ALVRMotionEstimatorDesc_t* pDesc) {
    if (!pDesc)
        return ALVR_INVALID_ARGUMENT;
    *pDesc = k_desc;
    return ALVR_OK;
}

bool CMotionEstimator::PrepareDevice() {
    // The engine device is made last, so once it is there both fences are too. After a failure the
    // next Open tries again.
    if (!m_pEngine) {
        m_pCopied = m_pDevice->CreateFence(0, false);
        m_pRead = m_pDevice->CreateFence(0, false);
        if (m_pCopied && m_pRead)
            m_pEngine = CreateEngineDevice(*m_pDevice);
    }
    return static_cast<bool>(m_pEngine);
}

ALVR_RESULT CMotionEstimator::Open() {
    // The pipes start and stop together, so the first one's thread tells whether the estimator is
    // open.
    if (m_pipes[0].thread.joinable() || !PrepareDevice())
        return ALVR_FAIL;
    for (Pipe_t& pipe : m_pipes)
        pipe.thread = std::jthread([this, &pipe](std::stop_token stop) { Run(pipe, stop); });
    return ALVR_OK;
}

ALVR_RESULT CMotionEstimator::Close() {
    if (!m_pipes[0].thread.joinable())
        return ALVR_FAIL;
    // All pipes are asked to stop before one is joined, so they wind down side by side. The event
    // is reset only after the joins, when no pipe can still be waiting on it, so that delays work
    // again after another Open.
    for (Pipe_t& pipe : m_pipes)
        pipe.thread.request_stop();
    m_delay.Set();
    for (Pipe_t& pipe : m_pipes)
        pipe.thread.join();
    m_delay.Reset();
    return ALVR_OK;
}

CMotionEstimator::SurfaceTwin_t* CMotionEstimator::FindTwin(gpu::ITexture& surface) {
    const auto found = std::ranges::find(
        m_twins, &surface, [](const SurfaceTwin_t& twin) { return twin.pSurface.Get(); });
    if (found != m_twins.end()) {
        // Splicing moves the list node itself, so pointers to twins stay good. The front is then
        // the twin unused for longest, which is the one evicted.
        m_twins.splice(m_twins.end(), m_twins, found);
        return &m_twins.back();
    }
    TwinTexture_t twin =
        MakeTwinTexture(*m_pDevice, *m_pEngine, m_unWidth, m_unHeight, gpu::EFormat::R8_UNorm);
    if (!twin)
        return nullptr;
    // A job still to read an evicted twin holds its memory. The newest, which the caller may
    // still be using, are never evicted.
    if (m_twins.size() >= k_unMostTwins)
        m_twins.pop_front();
    m_twins.push_back({gpu::CRef<gpu::ITexture>(&surface), std::move(twin)});
    return &m_twins.back();
}

ALVR_RESULT CMotionEstimator::SubmitCompute(IALVRComputeContext* pContext, IALVRSurface* pInput,
                                            IALVRSurface* pReference, IALVRBuffer* pOutput,
                                            IALVRMotionQuery** ppQuery) {
    auto* pComputeContext = dynamic_cast<CComputeContext*>(pContext);
    auto* pInputSurface = dynamic_cast<CMotionSurface*>(pInput);
    auto* pReferenceSurface = dynamic_cast<CMotionSurface*>(pReference);
    auto* pBuffer = dynamic_cast<CBuffer*>(pOutput);
    // Each 16×16 block takes 32 bytes of output: 1920×1088 has 120 × 68 = 8160 blocks and needs
    // 261120 bytes. Blocks cut off by the right or bottom edge are not counted.
    const size_t unBlocks =
        static_cast<size_t>(m_unWidth / k_desc.unBlockWidth) * (m_unHeight / k_desc.unBlockHeight);
    if (!pComputeContext || &pComputeContext->GetDevice() != m_pDevice.Get() || !pInputSurface ||
        !pReferenceSurface || !pBuffer || !ppQuery || pBuffer->GetData().size() < unBlocks * 32 ||
        !m_pipes[0].thread.joinable())
        return ALVR_INVALID_ARGUMENT;
    // Surfaces may be larger than the estimator's size; the copy below takes their top left part.
    for (CMotionSurface* pSurface : {pInputSurface, pReferenceSurface})
        if (&pSurface->GetTexture().GetDevice() != m_pDevice.Get() ||
            pSurface->GetTexture().GetDesc().unWidth < m_unWidth ||
            pSurface->GetLumaHeight() < m_unHeight)
            return ALVR_INVALID_ARGUMENT;
    SurfaceTwin_t* const pInputTwin = FindTwin(pInputSurface->GetTexture());
    SurfaceTwin_t* const pReferenceTwin = FindTwin(pReferenceSurface->GetTexture());
    // Checked before a job number is taken. m_pRead advances through the numbers one by one, so a
    // number without a job would hold it back for good.
    if (!pInputTwin || !pReferenceTwin)
        return ALVR_FAIL;

    // The GPU copies the luma rows once the caller's earlier work on the surfaces is done, and
    // after the estimator's pipes have read what the twins held for the jobs before.
    const uint64_t ulJob = ++m_ulSubmitted;
    gpu::IContext& context = m_pDevice->GetImmediateContext();
    const gpu::Box_t luma{.unRight = m_unWidth, .unBottom = m_unHeight};
    // One wait covers both twins: if job 5 was the last to read one and job 7 the other, the
    // copies wait for 7. A new twin has 0, the fence's first value, and waits for nothing.
    context.Wait(*m_pRead, std::max(pInputTwin->ulLastJob, pReferenceTwin->ulLastJob));
    for (SurfaceTwin_t* pTwin : {pInputTwin, pReferenceTwin}) {
        context.CopyTextureRegion(*pTwin->twin.pCallerSide, 0, 0, 0, *pTwin->pSurface, 0, &luma);
        pTwin->ulLastJob = ulJob;
    }
    context.Signal(*m_pCopied, ulJob); // Flushes.

    auto* pQuery = new CMotionQuery;
    // Both references are taken before the job is queued, since a pipe may finish and release it
    // before this call returns.
    pBuffer->AddRef();
    pQuery->AddRef(); // The job's.
    {
        const std::scoped_lock lock(m_mutex);
        m_jobs.push_back({pInputTwin->twin.pEngineSide, pReferenceTwin->twin.pEngineSide, pBuffer,
                          pQuery, ulJob});
    }
    m_jobAdded.notify_one();
    *ppQuery = pQuery;
    return ALVR_OK;
}

ALVR_RESULT CMotionEstimator::QueryMotionVectors(IALVRMotionQuery* pQuery) {
    auto* pMotionQuery = dynamic_cast<CMotionQuery*>(pQuery);
    if (!pMotionQuery)
        return ALVR_INVALID_ARGUMENT;
    // There is no time limit: Run finishes the query of each job it takes, even one whose
    // estimation was given up.
    pMotionQuery->WaitUntilFinished();
    return ALVR_OK;
}

void CMotionEstimator::Run(Pipe_t& pipe, std::stop_token stop) {
    for (;;) {
        Job_t job;
        {
            std::unique_lock lock(m_mutex);
            // Jobs are finished even when stopping, those submitted meanwhile too, so that no
            // query waits for ever and no copy into a twin for a read that never comes.
            m_jobAdded.wait(lock, stop, [&] { return !m_jobs.empty(); });
            // The wait ends with an empty queue only when a stop was requested, so the pipe leaves
            // once nothing is queued.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (!stop.stop_requested())
            Estimate(job, pipe, stop);
        // Repeats the call in Estimate for the paths that return before it; for a job already
        // marked it does nothing. The references go last, as Finish still needs the query.
        MarkRead(job.ulNumber);
        job.pQuery->Finish();
        job.pQuery->Release();
        job.pOutput->Release();
    }
}

void CMotionEstimator::Estimate(const Job_t& job, Pipe_t& pipe, std::stop_token stop) {
    if (!WaitForFenceUnlessStopped(*m_pCopied, job.ulNumber, stop))
        return;
    bool bRead = false;
    {
        // Taken only after the fence wait, so a pipe waiting for its copies does not hold up the
        // other. Matching runs outside the lock, and so in parallel.
        const std::scoped_lock lock(m_engineMutex);
        bRead = pipe.reader.Read(*job.pInput, pipe.input) &&
                pipe.reader.Read(*job.pReference, pipe.reference);
    }
    // The twins may take later jobs' surfaces while these are matched.
    MarkRead(job.ulNumber);
    if (!bRead)
        return;
    const std::vector<BlockVector_t> blocks =
        MatchBlocks(pipe.reference.View(), pipe.input.View(), {.unBlockSize = 8});
    // Opened anew for each job, so a changed delay counts from the next one. The delay comes
    // before the vectors are written, and closing ends it early.
    const std::optional<CVendorControl> control = CVendorControl::Open();
    if (control && (*control)->unEstimationDelayMs != 0)
        m_delay.Wait(std::chrono::milliseconds((*control)->unEstimationDelayMs));
    WriteVectors(blocks, *job.pOutput);
    if (control)
        ++(*control)->unLiquidVREstimations;
}

void CMotionEstimator::MarkRead(uint64_t ulJob) {
    const std::scoped_lock lock(m_mutex);
    // Jobs can be read out of order, but a fence value of N says that all jobs up to N are read.
    // With 4 reached, job 6 is only remembered; when job 5 comes, the loop steps through 5 and 6
    // and the fence goes from 4 to 6.
    if (ulJob <= m_ulReadThrough || std::ranges::find(m_readAhead, ulJob) != m_readAhead.end())
        return;
    m_readAhead.push_back(ulJob);
    const uint64_t ulBefore = m_ulReadThrough;
    for (;;) {
        const auto next = std::ranges::find(m_readAhead, m_ulReadThrough + 1);
        if (next == m_readAhead.end())
            break;
        m_readAhead.erase(next);
        ++m_ulReadThrough;
    }
    // Set under the mutex, so that two pipes cannot set their values in the wrong order.
    if (m_ulReadThrough != ulBefore)
        m_pRead->SetValue(m_ulReadThrough);
}

/// Each 16×16 block's four 8×8 vectors in raster order, two 16-byte rows of two.
void CMotionEstimator::WriteVectors(const std::vector<BlockVector_t>& blocks,
                                    CBuffer& output) const {
    const uint32_t unBlockColumns = m_unWidth / 8;
    const uint32_t unColumns = m_unWidth / k_desc.unBlockWidth;
    const uint32_t unRows = m_unHeight / k_desc.unBlockHeight;
    std::span<uint8_t> data = output.GetData();
    for (uint32_t nRow = 0; nRow < unRows; ++nRow)
        for (uint32_t nColumn = 0; nColumn < unColumns; ++nColumn)
            for (uint32_t k = 0; k < 4; ++k) {
                // At a width of 64 there are 8 small and 4 large columns. For row 1, column 2 and
                // k = 3, the source is (2 + 1) × 8 + 4 + 1 = 29 and the target byte is (4 + 2) ×
                // 32 + 16 + 8 = 216.
                const BlockVector_t& block =
                    blocks[(2 * nRow + k / 2) * unBlockColumns + 2 * nColumn + k % 2];
                const int16_t vector[2] = {block.x, block.y};
                // A vector fills the first 4 bytes of its 8-byte slot; the other 4 keep what they
                // held.
                std::memcpy(&data[(nRow * unColumns + nColumn) * 32 + (k / 2) * 16 + (k % 2) * 8],
                            vector, sizeof(vector));
            }
}
