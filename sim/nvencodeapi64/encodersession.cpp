/*
 * Estimates motion between two pictures on a buffer's worker thread, or passes pictures on to an
 * HEVC encoder, depending on the session's API version. Initialize comes first, as it fixes the
 * size that Register checks resources against. For estimation, the session's Run reads two mapped
 * registrations into luma pictures on the calling thread and hands them to the buffer's Start; the
 * worker matches them, publishes the vectors and sets the event, after which Lock and Unlock frame
 * the caller's reading. For encoding, EncodePicture checks the mapped texture and leaves the rest
 * to CHevcEncoder.
 */
#include "nvencodeapi64/encodersession.h"

#include "gpu/device.h"
#include "gpu/resource.h"
#include "vendorcontrol/vendorcontrol.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

namespace {

// The encoder names its packed formats from the highest byte of a little-endian word down, so
// bytes in the order R, G, B, A are its ABGR. Typeless and sRGB variants have the same layout and
// map to the same format.
EVideoEncBufferFormat FormatOf(gpu::EFormat eFormat) {
    // Two planes of 16-bit samples, the 10-bit counterpart of NV12.
    if (static_cast<uint32_t>(eFormat) == 104)
        return VideoEncBuffer_YUV420_10Bit;
    switch (eFormat) {
    case gpu::EFormat::NV12:
        return VideoEncBuffer_NV12;
    case gpu::EFormat::R8G8B8A8_Typeless:
    case gpu::EFormat::R8G8B8A8_UNorm:
    case gpu::EFormat::R8G8B8A8_UNorm_sRGB:
        return VideoEncBuffer_ABGR;
    case gpu::EFormat::B8G8R8A8_Typeless:
    case gpu::EFormat::B8G8R8A8_UNorm:
    case gpu::EFormat::B8G8R8A8_UNorm_sRGB:
        return VideoEncBuffer_ARGB;
    default:
        return VideoEncBuffer_Undefined;
    }
}

} // namespace

// The thread starts in the initialiser list. As the last member it finds the mutex, the queue and
// the stop event already built, so Run may use them at once.
CMotionVectorBuffer::CMotionVectorBuffer()
    : m_thread([this](std::stop_token stop) { Run(stop); }) {}

CMotionVectorBuffer::~CMotionVectorBuffer() {
    // Two signals for two waits: the event ends the delay inside Estimate, the stop request ends
    // the wait for a job. The thread is joined when its member is destroyed, so closing lasts as
    // long as a match that is already under way.
    m_stop.Set();
    m_thread.request_stop();
}

void CMotionVectorBuffer::Start(LumaPicture_t reference, LumaPicture_t input, os::CEvent* pEvent,
                                uint32_t unDelayMs) {
    {
        const std::scoped_lock lock(m_mutex);
        // Overwrites a job that hasn't started, whose event is then not set. With run 1 matching
        // and run 2 waiting, a third Start drops run 2; run 1 finishes, sees that the count is 3
        // and is discarded, and only run 3 sets its event.
        m_nextJob = Job_t{std::move(reference), std::move(input), pEvent, unDelayMs};
        ++m_ulStarted;
        // From here Lock answers "not ready" until the newest run is done, even if older vectors
        // are still there.
        m_bDone = false;
    }
    // Notified after the lock is released, so the woken thread doesn't run straight into a held
    // mutex.
    m_jobAdded.notify_one();
}

void CMotionVectorBuffer::Run(std::stop_token stop) {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    while (true) {
        Job_t job;
        uint64_t ulRun = 0;
        {
            std::unique_lock lock(m_mutex);
            // The result is whether a job is there, even once a stop was requested. A job queued
            // just before closing is therefore still taken, and the thread ends when it finds
            // none.
            if (!m_jobAdded.wait(lock, stop, [&] { return m_nextJob.has_value(); }))
                return;
            // Emptying the slot makes the wait above block again and leaves room for the next
            // Start.
            job = *std::exchange(m_nextJob, std::nullopt);
            // Start stores the job and raises the count under the same lock, so the count read
            // here is the number of the job just taken.
            ulRun = m_ulStarted;
        }
        // Runs without the lock, so Start, Lock and Unlock don't have to wait for the matching.
        std::optional<std::vector<VideoEncMacroblockVectors_t>> macroblocks = Estimate(job);
        if (!macroblocks)
            return;
        // For the next run to read into; a run replaced before it started lets its own go.
        m_sparePictures.Give(std::move(job.reference), 2);
        m_sparePictures.Give(std::move(job.input), 2);
        {
            const std::scoped_lock lock(m_mutex);
            // A newer run has been asked for, whose event is still to come.
            if (ulRun != m_ulStarted)
                continue;
            m_finished = std::move(macroblocks);
            // While the caller holds the vectors locked, the new ones stay aside in m_finished,
            // and Unlock publishes them. Replacing them now would pull the memory from under the
            // pointer that Lock gave.
            if (!m_bLocked)
                Publish();
            // Set before the event, so that a caller woken by the event finds Lock ready.
            m_bDone = true;
        }
        if (job.pEvent)
            job.pEvent->Set();
        // Runs overtaken by a newer one have left the loop body above and aren't counted.
        if (control)
            ++(*control)->unEncoderEstimations;
    }
}

// Replaces the vector that Lock points into, so it may be called only while the buffer is not
// locked. Without a finished run it does nothing.
void CMotionVectorBuffer::Publish() {
    if (m_finished)
        m_macroblocks = *std::exchange(m_finished, std::nullopt);
}

// Matches in blocks of 8×8 and gathers four of them into each 16×16 macroblock. It relies on the
// blocks coming row by row, with partial ones at the right and bottom edges counted as whole.
std::optional<std::vector<VideoEncMacroblockVectors_t>>
CMotionVectorBuffer::Estimate(const Job_t& job) {
    const LumaPicture_t& input = job.input;
    const std::vector<BlockVector_t> blocks =
        MatchBlocks(job.reference.View(), input.View(), {.unBlockSize = 8});
    // A slower engine, as a test asks for it.
    if (job.unDelayMs != 0 && m_stop.Wait(std::chrono::milliseconds(job.unDelayMs)))
        return std::nullopt;

    // Sizes round up. A height of 1080 gives 135 block rows but 68 macroblock rows, which would
    // need 136 block rows.
    const uint32_t unBlockColumns = (input.unWidth + 7) / 8;
    const uint32_t unColumns = (input.unWidth + 15) / 16;
    const uint32_t unRows = (input.unHeight + 15) / 16;
    const uint32_t unBlockRows = (input.unHeight + 7) / 8;
    std::vector<VideoEncMacroblockVectors_t> macroblocks(static_cast<size_t>(unColumns) * unRows);
    for (uint32_t nRow = 0; nRow < unRows; ++nRow)
        for (uint32_t nColumn = 0; nColumn < unColumns; ++nColumn) {
            VideoEncMacroblockVectors_t& macroblock = macroblocks[nRow * unColumns + nColumn];
            // In the order top left, top right, bottom left, bottom right: the low bit of k picks
            // the column and the high bit the row.
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t nBlockColumn = std::min(2 * nColumn + k % 2, unBlockColumns - 1);
                // Clamped to the last block row, which is then used twice. With 135 block rows,
                // macroblock row 67 asks for rows 134 and 135 and gets 134 both times.
                const uint32_t nBlockRow = std::min(2 * nRow + k / 2, unBlockRows - 1);
                const BlockVector_t& block = blocks[nBlockRow * unBlockColumns + nBlockColumn];
                macroblock.vectors[k] = {block.x, block.y};
                // Adds up the four blocks: costs of 1, 2, 3 and 4 make 10 * 64 = 640.
                macroblock.unCost += block.unCost * 64u;
            }
        }
    return macroblocks;
}

// Doesn't wait: it fails while a run is outstanding, before the first one, and when already
// locked. The pointer is into the buffer's own vector and holds until Unlock.
NVENCSTATUS CMotionVectorBuffer::Lock(VideoEncLockBitstream_t& lock) {
    const std::scoped_lock guard(m_mutex);
    if (m_bLocked)
        return VideoEnc_LockBusy;
    if (!m_bDone)
        return VideoEnc_NotReady;
    m_bLocked = true;
    lock.pData = m_macroblocks.data();
    // In bytes, not records. A picture of 1920×1088 has 120 * 68 = 8160 records.
    lock.unSize = static_cast<uint32_t>(m_macroblocks.size() * sizeof(VideoEncMacroblockVectors_t));
    return VideoEnc_Success;
}

NVENCSTATUS CMotionVectorBuffer::Unlock() {
    const std::scoped_lock guard(m_mutex);
    if (!m_bLocked)
        return VideoEnc_InvalidParameter;
    m_bLocked = false;
    // After the flag is cleared, as the memory given out is now free to be replaced by a run that
    // finished during the lock.
    Publish();
    return VideoEnc_Success;
}

// Succeeds once per session. After a failure nothing has been stored, so the caller may try again
// with other parameters.
NVENCSTATUS CEncoderSession::Initialize(const VideoEncInitializeParams_t& params) {
    if (m_bInitialized)
        return VideoEnc_InvalidParameter;
    if (Encodes()) {
        // Its pictures are textures of the session's device.
        if (!m_pDevice)
            return VideoEnc_Unsupported;
        auto pHevc = std::make_unique<CHevcEncoder>(*m_pDevice);
        if (const NVENCSTATUS nStatus = pHevc->Initialize(params); nStatus != VideoEnc_Success)
            return nStatus;
        // Kept only after it has initialised, because the other methods take a non-null encoder to
        // mean a working encoding session.
        m_pHevc = std::move(pHevc);
        // The largest size rather than the current one: Register and Reconfigure measure against
        // it, so the picture size can change later within this limit.
        m_unWidth = params.unMaxEncodeWidth;
        m_unHeight = params.unMaxEncodeHeight;
        m_bInitialized = true;
        return VideoEnc_Success;
    }
    // Estimation takes whole macroblocks only. A height of 1080 is refused, as 1080 % 16 is 8;
    // 1088 is accepted.
    if (!(params.encodeGuid == k_guidVideoEncCodecH264) || !params.bMotionEstimationOnly ||
        params.unEncodeWidth == 0 || params.unEncodeHeight == 0 || params.unEncodeWidth % 16 ||
        params.unEncodeHeight % 16)
        return VideoEnc_InvalidParameter;
    m_unWidth = params.unEncodeWidth;
    m_unHeight = params.unEncodeHeight;
    m_bInitialized = true;
    return VideoEnc_Success;
}

NVENCSTATUS CEncoderSession::Register(const VideoEncRegisterResource_t& resource,
                                      void** ppRegistered) {
    // An encoding session takes pictures of any size up to its largest.
    const bool bSizeFits = m_pHevc
                               ? resource.unWidth <= m_unWidth && resource.unHeight <= m_unHeight
                               : resource.unWidth == m_unWidth && resource.unHeight == m_unHeight;
    if (!m_bInitialized || !resource.pResource || !bSizeFits)
        return VideoEnc_InvalidParameter;
    if (!m_pDevice) {
        // The pitch is in bytes of a row of the first plane. At a width of 1920, NV12 needs at
        // least 1920 and a format of four bytes per pixel 7680.
        const uint32_t unPixelBytes = resource.eBufferFormat == VideoEncBuffer_NV12 ? 1 : 4;
        if (resource.eType != VideoEncResource_CudaDevicePointer ||
            resource.eBufferFormat == VideoEncBuffer_Undefined ||
            resource.unPitch < unPixelBytes * resource.unWidth)
            return VideoEnc_InvalidParameter;
        *ppRegistered = new Registration_t{.pMemory = static_cast<uint8_t*>(resource.pResource),
                                           .unPitch = resource.unPitch,
                                           .eFormat = resource.eBufferFormat,
                                           .unWidth = resource.unWidth,
                                           .unHeight = resource.unHeight};
        return VideoEnc_Success;
    }

    auto* pTexture = static_cast<gpu::ITexture*>(resource.pResource);
    // The type is tested first, since only a DirectX resource may be used as a texture. The device
    // must be the session's own, because textures are read through that device.
    if (resource.eType != VideoEncResource_DirectX || &pTexture->GetDevice() != m_pDevice)
        return VideoEnc_InvalidParameter;
    const gpu::TextureDesc_t& desc = pTexture->GetDesc();
    if (FormatOf(desc.eFormat) != resource.eBufferFormat || desc.unWidth != resource.unWidth ||
        desc.unHeight != resource.unHeight)
        return VideoEnc_InvalidParameter;
    // Held by a unique_ptr so that it is freed if no readback texture can be made. On success the
    // caller owns it through the handle, until UnregisterResource deletes it.
    auto pRegistration =
        std::make_unique<Registration_t>(Registration_t{.pTexture = pTexture,
                                                        .eFormat = resource.eBufferFormat,
                                                        .unWidth = resource.unWidth,
                                                        .unHeight = resource.unHeight});
    if (m_pHevc) {
        pRegistration->pReadback = m_pHevc->MakeReadback(*pTexture);
        if (!pRegistration->pReadback)
            return VideoEnc_OutOfMemory;
    }
    *ppRegistered = pRegistration.release();
    return VideoEnc_Success;
}

// Registered memory has no texture description to go by, so its layout follows from the registered
// format. Formats other than NV12 and ABGR are read as B, G, R, A.
bool CEncoderSession::ReadInput(Registration_t& registration, LumaPicture_t& picture) {
    if (registration.pTexture)
        return registration.reader.Read(*registration.pTexture, picture);
    const gpu::EFormat eLayout = registration.eFormat == VideoEncBuffer_NV12 ? gpu::EFormat::NV12
                                 : registration.eFormat == VideoEncBuffer_ABGR
                                     ? gpu::EFormat::R8G8B8A8_UNorm
                                     : gpu::EFormat::B8G8R8A8_UNorm;
    return LumaFromRows(eLayout, registration.pMemory, registration.unPitch, registration.unWidth,
                        registration.unHeight, picture);
}

// Returns once the pictures are read and queued, not when they are matched. Reading here keeps the
// worker away from textures and device memory, so the caller can draw the next picture into them
// straight afterwards.
NVENCSTATUS CEncoderSession::Run(const VideoEncMotionEstimationParams_t& params) {
    auto* pInput = static_cast<Registration_t*>(params.pInput);
    auto* pReference = static_cast<Registration_t*>(params.pReference);
    auto* pBuffer = static_cast<CMotionVectorBuffer*>(params.pMotionVectorBuffer);
    if (!pInput || !pReference || !pBuffer || !pInput->bMapped || !pReference->bMapped ||
        pInput->eFormat != params.eBufferFormat || pReference->eFormat != params.eBufferFormat ||
        params.unWidth != m_unWidth || params.unHeight != m_unHeight)
        return VideoEnc_InvalidParameter;
    // Reused from earlier runs of the same buffer. The worker gives them back after matching; if
    // reading fails, they are simply dropped here.
    LumaPicture_t reference = pBuffer->GetSparePictures().Take();
    LumaPicture_t input = pBuffer->GetSparePictures().Take();
    if (!ReadInput(*pReference, reference) || !ReadInput(*pInput, input))
        return VideoEnc_Generic;
    // Opened anew for each run, so a changed delay applies from the next run on.
    const std::optional<CVendorControl> control = CVendorControl::Open();
    pBuffer->Start(std::move(reference), std::move(input), params.pCompletionEvent,
                   control ? (*control)->unEstimationDelayMs : 0);
    return VideoEnc_Success;
}

NVENCSTATUS CEncoderSession::GetCaps(const VideoEncGuid_t& codec, uint32_t unCapability,
                                     int32_t& nValue) {
    m_pchLastError = "";
    // Set first, so a capability that is refused reads as 0.
    nValue = 0;
    if (!Encodes()) {
        // The newer interface estimates motion on H.264's engine only.
        nValue = codec == k_guidVideoEncCodecH264 &&
                 (unCapability == VideoEncCaps_MotionEstimationOnly ||
                  unCapability == VideoEncCaps_AsyncEncode);
        return VideoEnc_Success;
    }
    if (!(codec == k_guidVideoEncCodecHevc)) {
        m_pchLastError = "The codec is not supported by this GPU";
        return VideoEnc_InvalidParameter;
    }
    const std::optional<CVendorControl> control = CVendorControl::Open();
    // The macroblock limits follow from the size limits: 8192 / 16 = 512, 512 * 512 = 262144 for a
    // frame, and 30 such frames make the limit for a second.
    struct Capability_t {
        EVideoEncCapability eCapability;
        int32_t nValue;
    };
    // An encoder of this generation: 8K frames, 10-bit video, every dynamic change.
    constexpr std::array<Capability_t, 11> k_capabilities{{
        {VideoEncCaps_WidthMax, 8192},
        {VideoEncCaps_HeightMax, 8192},
        {VideoEncCaps_DynamicResolutionChange, 1},
        {VideoEncCaps_DynamicBitrateChange, 1},
        {VideoEncCaps_ConstrainedEncoding, 1},
        {VideoEncCaps_CustomVbvBufferSize, 1},
        {VideoEncCaps_DynamicSliceMode, 1},
        {VideoEncCaps_AsyncEncode, 1},
        {VideoEncCaps_MacroblocksPerFrameMax, 262144},
        {VideoEncCaps_MacroblocksPerSecondMax, 7864320},
        {VideoEncCaps_TenBitEncode, 1},
    }};
    const auto* it = std::ranges::find(k_capabilities, unCapability, &Capability_t::eCapability);
    // An encoding session refuses a capability it doesn't list, whereas an estimating one reports
    // 0 with success.
    if (it == k_capabilities.end()) {
        m_pchLastError = "The capability is not known to this interface version";
        return VideoEnc_InvalidParameter;
    }
    nValue = it->nValue;
    // The control block can take 10-bit encoding away, which lets a test see how a caller copes
    // without it.
    if (unCapability == VideoEncCaps_TenBitEncode && control && (*control)->bVideoEncWithout10Bit)
        nValue = 0;
    return VideoEnc_Success;
}

NVENCSTATUS CEncoderSession::Reconfigure(const VideoEncReconfigureParams_t& params) {
    if (!m_pHevc)
        return VideoEnc_Unsupported;
    const VideoEncInitializeParams_t& init = params.reInitEncodeParams;
    // Compares the new maximum with the one stored by Initialize. That one stays as it is, so a
    // smaller maximum here doesn't narrow what Register accepts.
    if (init.unMaxEncodeWidth > m_unWidth || init.unMaxEncodeHeight > m_unHeight) {
        // The messages are string literals, so the pointer that GetLastError returns stays valid
        // and must not be freed.
        m_pchLastError = "The size is above the session's largest";
        return VideoEnc_InvalidParameter;
    }
    return m_pHevc->Reconfigure(params);
}

NVENCSTATUS CEncoderSession::EncodePicture(const VideoEncPictureParams_t& params) {
    if (!m_pHevc)
        return VideoEnc_Unsupported;
    // The end of the stream brings no picture, so it has to be handled before the tests of the
    // input.
    if (params.unEncodePicFlags & VideoEncPicture_EndOfStream)
        return m_pHevc->Encode(params, nullptr, nullptr);
    auto* pInput = static_cast<Registration_t*>(params.pInputBuffer);
    // The size must match the registration, not the session's largest. A session opened for up to
    // 1920×1080 can encode a 1280×720 texture if the parameters say 1280×720 too.
    if (!pInput || !pInput->bMapped || !pInput->pTexture ||
        pInput->eFormat != params.eBufferFormat || pInput->unWidth != params.unInputWidth ||
        pInput->unHeight != params.unInputHeight) {
        m_pchLastError = "The input is not a mapped resource of the picture's size and format";
        return VideoEnc_InvalidParameter;
    }
    return m_pHevc->Encode(params, pInput->pTexture, pInput->pReadback.Get());
}
