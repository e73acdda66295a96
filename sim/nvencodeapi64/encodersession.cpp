#include "nvencodeapi64/encodersession.h"

#include "gpu/device.h"
#include "gpu/resource.h"
#include "vendorcontrol/vendorcontrol.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

namespace {

ENvEncBufferFormat FormatOf(gpu::EFormat eFormat) {
    switch (eFormat) {
    case gpu::EFormat::NV12:
        return NvEncBuffer_NV12;
    case gpu::EFormat::R8G8B8A8_Typeless:
    case gpu::EFormat::R8G8B8A8_UNorm:
    case gpu::EFormat::R8G8B8A8_UNorm_sRGB:
        return NvEncBuffer_ABGR;
    case gpu::EFormat::B8G8R8A8_Typeless:
    case gpu::EFormat::B8G8R8A8_UNorm:
    case gpu::EFormat::B8G8R8A8_UNorm_sRGB:
        return NvEncBuffer_ARGB;
    default:
        return NvEncBuffer_Undefined;
    }
}

} // namespace

CMotionVectorBuffer::CMotionVectorBuffer()
    : m_thread([this](std::stop_token stop) { Run(stop); }) {}

CMotionVectorBuffer::~CMotionVectorBuffer() {
    m_stop.Set();
    m_thread.request_stop();
}

void CMotionVectorBuffer::Start(LumaPicture_t reference, LumaPicture_t input, os::CEvent* pEvent,
                                uint32_t unDelayMs) {
    {
        const std::scoped_lock lock(m_mutex);
        m_nextJob = Job_t{std::move(reference), std::move(input), pEvent, unDelayMs};
        ++m_ulStarted;
        m_bDone = false;
    }
    m_jobAdded.notify_one();
}

void CMotionVectorBuffer::Run(std::stop_token stop) {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    while (true) {
        Job_t job;
        uint64_t ulRun = 0;
        {
            std::unique_lock lock(m_mutex);
            if (!m_jobAdded.wait(lock, stop, [&] { return m_nextJob.has_value(); }))
                return;
            job = *std::exchange(m_nextJob, std::nullopt);
            ulRun = m_ulStarted;
        }
        std::optional<std::vector<NvEncMacroblockVectors_t>> macroblocks = Estimate(job);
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
            if (!m_bLocked)
                Publish();
            m_bDone = true;
        }
        if (job.pEvent)
            job.pEvent->Set();
        if (control)
            ++(*control)->unEncoderEstimations;
    }
}

void CMotionVectorBuffer::Publish() {
    if (m_finished)
        m_macroblocks = *std::exchange(m_finished, std::nullopt);
}

std::optional<std::vector<NvEncMacroblockVectors_t>>
CMotionVectorBuffer::Estimate(const Job_t& job) {
    const LumaPicture_t& input = job.input;
    const std::vector<BlockVector_t> blocks =
        MatchBlocks(job.reference.View(), input.View(), {.unBlockSize = 8});
    // A slower engine, as a test asks for it.
    if (job.unDelayMs != 0 && m_stop.Wait(std::chrono::milliseconds(job.unDelayMs)))
        return std::nullopt;

    const uint32_t unBlockColumns = (input.unWidth + 7) / 8;
    const uint32_t unColumns = (input.unWidth + 15) / 16;
    const uint32_t unRows = (input.unHeight + 15) / 16;
    const uint32_t unBlockRows = (input.unHeight + 7) / 8;
    std::vector<NvEncMacroblockVectors_t> macroblocks(static_cast<size_t>(unColumns) * unRows);
    for (uint32_t nRow = 0; nRow < unRows; ++nRow)
        for (uint32_t nColumn = 0; nColumn < unColumns; ++nColumn) {
            NvEncMacroblockVectors_t& macroblock = macroblocks[nRow * unColumns + nColumn];
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t nBlockColumn = std::min(2 * nColumn + k % 2, unBlockColumns - 1);
                const uint32_t nBlockRow = std::min(2 * nRow + k / 2, unBlockRows - 1);
                const BlockVector_t& block = blocks[nBlockRow * unBlockColumns + nBlockColumn];
                macroblock.vectors[k] = {block.x, block.y};
                macroblock.unCost += block.unCost * 64u;
            }
        }
    return macroblocks;
}

NVENCSTATUS CMotionVectorBuffer::Lock(NvEncLockBitstream_t& lock) {
    const std::scoped_lock guard(m_mutex);
    if (m_bLocked)
        return NvEnc_LockBusy;
    if (!m_bDone)
        return NvEnc_NotReady;
    m_bLocked = true;
    lock.pData = m_macroblocks.data();
    lock.unSize = static_cast<uint32_t>(m_macroblocks.size() * sizeof(NvEncMacroblockVectors_t));
    return NvEnc_Success;
}

NVENCSTATUS CMotionVectorBuffer::Unlock() {
    const std::scoped_lock guard(m_mutex);
    if (!m_bLocked)
        return NvEnc_InvalidParameter;
    m_bLocked = false;
    Publish();
    return NvEnc_Success;
}

NVENCSTATUS CEncoderSession::Initialize(const NvEncInitializeParams_t& params) {
    if (m_bInitialized)
        return NvEnc_InvalidParameter;
    if (!(params.encodeGuid == k_guidNvEncCodecH264) || !params.bMotionEstimationOnly ||
        params.unEncodeWidth == 0 || params.unEncodeHeight == 0 || params.unEncodeWidth % 16 ||
        params.unEncodeHeight % 16)
        return NvEnc_InvalidParameter;
    m_unWidth = params.unEncodeWidth;
    m_unHeight = params.unEncodeHeight;
    m_bInitialized = true;
    return NvEnc_Success;
}

NVENCSTATUS CEncoderSession::Register(const NvEncRegisterResource_t& resource,
                                      void** ppRegistered) {
    if (!m_bInitialized || !resource.pResource || resource.unWidth != m_unWidth ||
        resource.unHeight != m_unHeight)
        return NvEnc_InvalidParameter;
    if (!m_pDevice) {
        const uint32_t unPixelBytes = resource.eBufferFormat == NvEncBuffer_NV12 ? 1 : 4;
        if (resource.eType != NvEncResource_CudaDevicePointer ||
            resource.eBufferFormat == NvEncBuffer_Undefined ||
            resource.unPitch < unPixelBytes * resource.unWidth)
            return NvEnc_InvalidParameter;
        *ppRegistered = new Registration_t{.pMemory = static_cast<uint8_t*>(resource.pResource),
                                           .unPitch = resource.unPitch,
                                           .eFormat = resource.eBufferFormat,
                                           .unWidth = resource.unWidth,
                                           .unHeight = resource.unHeight};
        return NvEnc_Success;
    }

    auto* pTexture = static_cast<gpu::ITexture*>(resource.pResource);
    if (resource.eType != NvEncResource_DirectX || &pTexture->GetDevice() != m_pDevice)
        return NvEnc_InvalidParameter;
    const gpu::TextureDesc_t& desc = pTexture->GetDesc();
    if (FormatOf(desc.eFormat) != resource.eBufferFormat || desc.unWidth != resource.unWidth ||
        desc.unHeight != resource.unHeight)
        return NvEnc_InvalidParameter;
    *ppRegistered = new Registration_t{.pTexture = pTexture,
                                       .eFormat = resource.eBufferFormat,
                                       .unWidth = resource.unWidth,
                                       .unHeight = resource.unHeight};
    return NvEnc_Success;
}

bool CEncoderSession::ReadInput(Registration_t& registration, LumaPicture_t& picture) {
    if (registration.pTexture)
        return registration.reader.Read(*registration.pTexture, picture);
    const gpu::EFormat eLayout = registration.eFormat == NvEncBuffer_NV12 ? gpu::EFormat::NV12
                                 : registration.eFormat == NvEncBuffer_ABGR
                                     ? gpu::EFormat::R8G8B8A8_UNorm
                                     : gpu::EFormat::B8G8R8A8_UNorm;
    return LumaFromRows(eLayout, registration.pMemory, registration.unPitch, registration.unWidth,
                        registration.unHeight, picture);
}

NVENCSTATUS CEncoderSession::Run(const NvEncMotionEstimationParams_t& params) {
    auto* pInput = static_cast<Registration_t*>(params.pInput);
    auto* pReference = static_cast<Registration_t*>(params.pReference);
    auto* pBuffer = static_cast<CMotionVectorBuffer*>(params.pMotionVectorBuffer);
    if (!pInput || !pReference || !pBuffer || !pInput->bMapped || !pReference->bMapped ||
        pInput->eFormat != params.eBufferFormat || pReference->eFormat != params.eBufferFormat ||
        params.unWidth != m_unWidth || params.unHeight != m_unHeight)
        return NvEnc_InvalidParameter;
    LumaPicture_t reference = pBuffer->GetSparePictures().Take();
    LumaPicture_t input = pBuffer->GetSparePictures().Take();
    if (!ReadInput(*pReference, reference) || !ReadInput(*pInput, input))
        return NvEnc_Generic;
    const std::optional<CVendorControl> control = CVendorControl::Open();
    pBuffer->Start(std::move(reference), std::move(input), params.pCompletionEvent,
                   control ? (*control)->unEstimationDelayMs : 0);
    return NvEnc_Success;
}

NVENCSTATUS CEncoderSession::GetCaps(const NvEncGuid_t& codec, uint32_t unCapability,
                                     int32_t& nValue) {
    m_pchLastError = "";
    nValue = 0;
    if (!Encodes()) {
        // The newer interface estimates motion on H.264's engine only.
        nValue = codec == k_guidNvEncCodecH264 && (unCapability == NvEncCaps_MotionEstimationOnly ||
                                                   unCapability == NvEncCaps_AsyncEncode);
        return NvEnc_Success;
    }
    if (!(codec == k_guidNvEncCodecHevc)) {
        m_pchLastError = "The codec is not supported by this GPU";
        return NvEnc_InvalidParameter;
    }
    const std::optional<CVendorControl> control = CVendorControl::Open();
    struct Capability_t {
        ENvEncCapability eCapability;
        int32_t nValue;
    };
    // An encoder of this generation: 8K frames, 10-bit video, every dynamic change.
    constexpr std::array<Capability_t, 11> k_capabilities{{
        {NvEncCaps_WidthMax, 8192},
        {NvEncCaps_HeightMax, 8192},
        {NvEncCaps_DynamicResolutionChange, 1},
        {NvEncCaps_DynamicBitrateChange, 1},
        {NvEncCaps_ConstrainedEncoding, 1},
        {NvEncCaps_CustomVbvBufferSize, 1},
        {NvEncCaps_DynamicSliceMode, 1},
        {NvEncCaps_AsyncEncode, 1},
        {NvEncCaps_MacroblocksPerFrameMax, 262144},
        {NvEncCaps_MacroblocksPerSecondMax, 7864320},
        {NvEncCaps_TenBitEncode, 1},
    }};
    const auto* it = std::ranges::find(k_capabilities, unCapability, &Capability_t::eCapability);
    if (it == k_capabilities.end()) {
        m_pchLastError = "The capability is not known to this interface version";
        return NvEnc_InvalidParameter;
    }
    nValue = it->nValue;
    if (unCapability == NvEncCaps_TenBitEncode && control && (*control)->bNvEncWithout10Bit)
        nValue = 0;
    return NvEnc_Success;
}
