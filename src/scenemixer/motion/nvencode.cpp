/*
 * Uses a hardware H.264 encoder session for motion estimation alone: two pictures go in, and a
 * grid of vectors comes back to the CPU. NvEncode_Initialize fills the function table and opens
 * the session. Textures are then registered once, mapped around each use and passed in pairs to
 * NvEncode_RunMotionEstimation, whose result is awaited through the buffer's event and unpacked by
 * NvEncode_ReadMotionVectors. The functions share one static context, in which a null pEncoder
 * means that there is no session to call. Buffers and registrations have to be given back before
 * NvEncode_Shutdown, since their release functions skip the encoder once it is gone.
 */
#include "scenemixer/motion/nvencode.h"

#include "gpu/device.h"
#include "gpu/resource.h"
#include "outside/nvencode.h"
#include "outside/outsidelibrary.h"
#include "vrcore/log.h"
#include "vrcore/tracing.h"

#include <chrono>
#include <cstring>
#include <optional>

namespace {

// The table's functions are code inside the library, so they may be called only while the library
// member is set.
struct EncoderContext_t {
    VideoEncFunctionTable_t table;
    uint32_t unEncodeWidth = 0;
    uint32_t unEncodeHeight = 0;
    // Null while no session is open; the functions below test it before they call through the
    // table.
    void* pEncoder = nullptr;
    /// Set when the encoder reads its input from CUDA's memory rather than from the textures.
    std::unique_ptr<CCudaInterop> pCuda;
    std::optional<os::CLibrary> library; ///< Loaded while set.
};

// The context is built on the first call and lives until the process ends, so its state outlasts a
// shutdown.
EncoderContext_t& Context() {
    static EncoderContext_t s_context;
    return s_context;
}

// Sorts texture formats by their numeric value, so it depends on the numbering of gpu::EFormat. 28
// gives ABGR and 91 gives ARGB, while 89 lies in a deliberate gap between the ranges and gives
// nothing, which makes the registration fail.
std::optional<EVideoEncBufferFormat> BufferFormat(gpu::EFormat eFormat) {
    const auto unFormat = static_cast<uint32_t>(eFormat);
    if (eFormat == gpu::EFormat::NV12)
        return VideoEncBuffer_NV12;
    if (unFormat >= 27 && unFormat <= 31)
        return VideoEncBuffer_ABGR;
    if (unFormat == 87 || unFormat == 88 || (unFormat >= 90 && unFormat <= 93))
        return VideoEncBuffer_ARGB;
    return std::nullopt;
}

/// Bytes per row of an input in the format, as the encoder reads it.
uint32_t PitchOf(EVideoEncBufferFormat eFormat, uint32_t unWidth) {
    // A width of 1824 gives 1824 bytes for NV12 and 7296 for the four-byte formats.
    return eFormat == VideoEncBuffer_NV12 ? unWidth : 4 * unWidth;
}

// Opens the session on whichever device the context holds, checks what it can do, then sets it up
// from a preset with some fields replaced. pCuda and the encode size must be set before the call.
// Only a refused open clears pEncoder; after a later failure the session stays in the context
// until NvEncode_Shutdown destroys it.
bool OpenSession(EncoderContext_t& context, gpu::IDevice& device) {
    const VideoEncOpenSessionParams_t session =
        context.pCuda ? VideoEncOpenSessionParams_t{.eDeviceType = VideoEncDevice_Cuda,
                                                    .pDevice = context.pCuda->GetContext()}
                      : VideoEncOpenSessionParams_t{.eDeviceType = VideoEncDevice_DirectX,
                                                    .pDevice = &device};
    if (context.table.nvEncOpenEncodeSessionEx(&session, &context.pEncoder) != VideoEnc_Success) {
        // Null is the sign for "no session", so nothing that a failed open may have written is
        // kept.
        context.pEncoder = nullptr;
        return false;
    }
    // Both are required: the session does nothing but motion estimation, and its completion is
    // reported through events, which need asynchronous encoding. A value of 0 counts as
    // unsupported, just like a failed query.
    for (const EVideoEncCapability eCapability :
         {VideoEncCaps_MotionEstimationOnly, VideoEncCaps_AsyncEncode}) {
        int32_t nValue = 0;
        if (context.table.nvEncGetEncodeCaps(context.pEncoder, k_guidVideoEncCodecH264, eCapability,
                                             &nValue) != VideoEnc_Success ||
            nValue == 0)
            return false;
    }

    VideoEncConfig_t config;
    // The preset fills the whole configuration, so the changes below must come after this call or
    // they would be overwritten.
    if (context.table.nvEncGetEncodePresetConfigEx(context.pEncoder, k_guidVideoEncCodecH264,
                                                   k_guidVideoEncPresetP3, 1,
                                                   &config) != VideoEnc_Success)
        return false;
    config.unGopLength = VideoEncConfig_t::k_unInfiniteGop;
    config.unFrameIntervalP = 1;
    config.unFrameFieldMode = 1;
    config.unMotionVectorPrecision = 3;
    config.eRateControl = VideoEncRateControl_ConstantQP;
    std::memset(config.constantQP, 0, sizeof(config.constantQP));
    // The bits are added to those the preset has set, not put in their place.
    config.unH264Flags |= 0x1 | 0x2 | 0x4 | 0x10 | 0x20;
    config.unIdrPeriod = VideoEncConfig_t::k_unInfiniteGop;
    const uint32_t unWord192 = 3;
    std::memcpy(config.h264Words + 192, &unWord192, sizeof(unWord192));

    // Encode, display and maximum size are all the same, so the session has no room to grow.
    // Another size takes a shutdown and a new NvEncode_Initialize.
    const VideoEncInitializeParams_t params{.encodeGuid = k_guidVideoEncCodecH264,
                                            .presetGuid = k_guidVideoEncPresetP3,
                                            .unEncodeWidth = context.unEncodeWidth,
                                            .unEncodeHeight = context.unEncodeHeight,
                                            .unDisplayWidth = context.unEncodeWidth,
                                            .unDisplayHeight = context.unEncodeHeight,
                                            .unMaxEncodeWidth = context.unEncodeWidth,
                                            .unMaxEncodeHeight = context.unEncodeHeight,
                                            .unFrameRateNumerator = 30,
                                            .unFrameRateDenominator = 1,
                                            .bAsynchronous = 1,
                                            .bPictureTypeDecision = 1,
                                            .bMotionEstimationOnly = 1,
                                            .unTuningInfo = 0,
                                            .eBufferFormat = VideoEncBuffer_NV12,
                                            .pConfig = &config};
    return context.table.nvEncInitializeEncoder(context.pEncoder, &params) == VideoEnc_Success;
}

} // namespace

// Once the library is loaded and bound, a later failure leaves it in the context.
// NvEncode_Shutdown must then run before another attempt, or the first check refuses it.
bool NvEncode_Initialize(gpu::IDevice& device, uint32_t unWidth, uint32_t unHeight, bool bUseCuda) {
    EncoderContext_t& context = Context();
    if (context.library)
        return false;
    context.library = LoadSystemLibrary("nvEncodeAPI64.so");
    decltype(&NvEncodeAPICreateInstance) pfnCreateInstance = nullptr;
    // Cleared first, so that no function pointer from an earlier load of the library remains.
    context.table = VideoEncFunctionTable_t{};
    if (!context.library ||
        !context.library->Bind("NvEncodeAPICreateInstance", pfnCreateInstance) ||
        pfnCreateInstance(&context.table) != VideoEnc_Success) {
        // Unloading here lets a later call try again, because a set library counts as initialized.
        context.library.reset();
        return false;
    }
    // Must come before OpenSession, which picks the CUDA or the DirectX device by whether pCuda is
    // set.
    if (bUseCuda && !(context.pCuda = CCudaInterop::Load(device)))
        return false;

    // Clearing the low bits rounds down to multiples of 32 and 16: 1852 × 2056 becomes 1824 ×
    // 2048. A width below 32 or a height below 16 becomes 0. Textures must later match the rounded
    // size, not the requested one.
    context.unEncodeWidth = unWidth & ~31u;
    context.unEncodeHeight = unHeight & ~15u;
    LogInfo("Initializing NVEncode width: %d, height: %d", context.unEncodeWidth,
            context.unEncodeHeight);
    return OpenSession(context, device);
}

// Zero before the first initialization. A shutdown does not reset the size, so the last one is
// still returned after it.
uint32_t NvEncode_GetEncodeWidth() {
    return Context().unEncodeWidth;
}

uint32_t NvEncode_GetEncodeHeight() {
    return Context().unEncodeHeight;
}

// Needs an open session. The event is registered with the encoder by its address, so the CEvent
// must stay where it is until NvEncode_DestroyMotionVectorBuffer.
std::unique_ptr<NvEncodeMotionVectorBuffer_t> NvEncode_CreateMotionVectorBuffer() {
    EncoderContext_t& context = Context();
    if (!context.pEncoder)
        return nullptr;
    auto pBuffer = std::make_unique<NvEncodeMotionVectorBuffer_t>();
    if (context.table.nvEncCreateMVBuffer(context.pEncoder, &pBuffer->pBuffer) != VideoEnc_Success)
        return nullptr;
    // With automatic reset, one successful wait uses up the signal, so the next run starts with
    // the event unset.
    pBuffer->pEvent = std::make_unique<os::CEvent>(os::EReset::Auto);
    if (context.table.nvEncRegisterAsyncEvent(context.pEncoder, pBuffer->pEvent.get()) !=
        VideoEnc_Success) {
        // The struct has no destructor that knows the encoder, so the encoder's buffer must be
        // released by hand.
        context.table.nvEncDestroyMVBuffer(context.pEncoder, pBuffer->pBuffer);
        return nullptr;
    }
    return pBuffer;
}

// Takes ownership. The event is unregistered while it still exists, as the unique_ptr frees it
// only on return. Without a session, just the struct and its event are freed.
void NvEncode_DestroyMotionVectorBuffer(std::unique_ptr<NvEncodeMotionVectorBuffer_t> pBuffer) {
    EncoderContext_t& context = Context();
    if (!pBuffer || !context.pEncoder)
        return;
    context.table.nvEncUnregisterAsyncEvent(context.pEncoder, pBuffer->pEvent.get());
    context.table.nvEncDestroyMVBuffer(context.pEncoder, pBuffer->pBuffer);
}

// The early checks leave the registration as it was; past them it is overwritten, so it must not
// still hold an earlier texture. A failure after that leaves it empty or without a registered
// resource.
bool NvEncode_RegisterTexture(gpu::ITexture& texture, NvEncodeRegistration_t& registration) {
    EncoderContext_t& context = Context();
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    const std::optional<EVideoEncBufferFormat> format = BufferFormat(desc.eFormat);
    if (!context.pEncoder || desc.unWidth != context.unEncodeWidth ||
        desc.unHeight != context.unEncodeHeight || !format)
        return false;
    registration = NvEncodeRegistration_t{.unBufferFormat = *format};
    VideoEncRegisterResource_t resource{.eType = VideoEncResource_DirectX,
                                        .unWidth = desc.unWidth,
                                        .unHeight = desc.unHeight,
                                        .unPitch = PitchOf(*format, desc.unWidth),
                                        .pResource = &texture,
                                        .eBufferFormat = *format};
    if (context.pCuda) {
        // Widening to size_t before multiplying keeps the byte count from being computed in 32
        // bits. At 1824 × 2048 it is 14,942,208.
        registration.cuda =
            context.pCuda->Register(texture, 4 * size_t{desc.unWidth} * desc.unHeight);
        if (!registration.cuda)
            return false;
        // The encoder is given the address of the CUDA memory in place of the texture, so it sees
        // only what NvEncode_MapInput has copied there.
        resource.eType = VideoEncResource_CudaDevicePointer;
        resource.pResource = reinterpret_cast<void*>(registration.cuda->ulMemory);
    }
    if (context.table.nvEncRegisterResource(context.pEncoder, &resource,
                                            &registration.pRegistered) == VideoEnc_Success)
        return true;
    // Gives back the CUDA memory that may have been registered just above.
    NvEncode_UnregisterTexture(registration);
    return false;
}

// The encoder lets go of the resource before the CUDA memory behind it is released. Each part is
// skipped if it is absent, so this also serves half-made registrations, and a second call does
// nothing. Call NvEncode_UnmapInput first, because pMapped is merely cleared here.
void NvEncode_UnregisterTexture(NvEncodeRegistration_t& registration) {
    EncoderContext_t& context = Context();
    if (context.pEncoder && registration.pRegistered)
        context.table.nvEncUnregisterResource(context.pEncoder, registration.pRegistered);
    if (context.pCuda && registration.cuda)
        context.pCuda->Unregister(*registration.cuda);
    registration = {};
}

// Refuses a registration that is already mapped, so each successful call needs its own
// NvEncode_UnmapInput before the next.
bool NvEncode_MapInput(NvEncodeRegistration_t& registration) {
    EncoderContext_t& context = Context();
    if (!context.pEncoder || !registration.pRegistered || registration.pMapped)
        return false;
    if (context.pCuda && registration.cuda) {
        EtwWriteString("[CUDA]Copy(begin)");
        // The copy is made at every mapping and before it, so that the encoder reads the present
        // picture. Anything drawn into the texture later is not seen until it is mapped again.
        const bool bCopied = context.pCuda->CopyToMemory(
            *registration.cuda, 4 * size_t{context.unEncodeWidth}, context.unEncodeHeight);
        EtwWriteString("[CUDA]Copy(end)");
        if (!bCopied)
            return false;
    }
    EtwWriteString("[NvEnc]MapResource(begin)");
    const NVENCSTATUS nStatus = context.table.nvEncMapInputResource(
        context.pEncoder, registration.pRegistered, &registration.pMapped);
    EtwWriteString("[NvEnc]MapResource(end)");
    // pMapped is the only record of the mapping, so it must be null after a failure.
    if (nStatus != VideoEnc_Success)
        registration.pMapped = nullptr;
    return nStatus == VideoEnc_Success;
}

bool NvEncode_UnmapInput(NvEncodeRegistration_t& registration) {
    EncoderContext_t& context = Context();
    if (!context.pEncoder || !registration.pMapped)
        return false;
    const bool bUnmapped = context.table.nvEncUnmapInputResource(
                               context.pEncoder, registration.pMapped) == VideoEnc_Success;
    // Cleared even when the encoder reports an error, so that the texture can be mapped again.
    registration.pMapped = nullptr;
    return bUnmapped;
}

// Returns no result. If a check fails, nothing is submitted and the buffer's event is not set, so
// a wait for it can last its full timeout.
void NvEncode_RunMotionEstimation(uint32_t unEye, const NvEncodeRegistration_t& reference,
                                  const NvEncodeRegistration_t& input,
                                  NvEncodeMotionVectorBuffer_t& buffer) {
    EncoderContext_t& context = Context();
    if (!context.pEncoder || !reference.pMapped || !input.pMapped ||
        reference.unBufferFormat != input.unBufferFormat)
        return;
    const VideoEncMotionEstimationParams_t params{
        .unWidth = context.unEncodeWidth,
        .unHeight = context.unEncodeHeight,
        .pInput = input.pMapped,
        .pReference = reference.pMapped,
        .pMotionVectorBuffer = buffer.pBuffer,
        .eBufferFormat = static_cast<EVideoEncBufferFormat>(input.unBufferFormat),
        .pCompletionEvent = buffer.pEvent.get(),
        .unViewId = buffer.pEvent ? unEye : 0};
    EtwWriteString("[NvEnc]CalculateMotion run(begin)");
    context.table.nvEncRunMotionEstimationOnly(context.pEncoder, &params);
    EtwWriteString("[NvEnc]CalculateMotion run(end)");
}

// Without a buffer or an event there is nothing to wait for, and the answer is true at once. True
// therefore does not prove that there are vectors; NvEncode_ReadMotionVectors finds that out when
// it locks the buffer.
bool NvEncode_WaitForMotionVectors(const NvEncodeMotionVectorBuffer_t* pBuffer,
                                   uint32_t unMilliseconds) {
    if (!pBuffer || !pBuffer->pEvent)
        return true;
    return pBuffer->pEvent->Wait(std::chrono::milliseconds(unMilliseconds));
}

// Can be called first with a grid of 0 × 0 to learn the size: it writes the size back and returns
// before it touches pData or the scale.
bool NvEncode_ReadMotionVectors(const NvEncodeMotionVectorBuffer_t& buffer, void* pData,
                                uint32_t unRowPitch, uint32_t& unGridWidth, uint32_t& unGridHeight,
                                float& flScale) {
    EncoderContext_t& context = Context();
    // 1824 × 2048 gives 114 columns and 128 rows, hence a grid of 228 × 256. The rounding up
    // changes nothing while the size comes from NvEncode_Initialize, which makes both sides
    // multiples of 16.
    const uint32_t unColumns = (context.unEncodeWidth + 15) / 16;
    const uint32_t unRows = (context.unEncodeHeight + 15) / 16;
    if (unGridWidth != 2 * unColumns || unGridHeight != 2 * unRows) {
        unGridWidth = 2 * unColumns;
        unGridHeight = 2 * unRows;
        return false;
    }
    // Vectors count quarter pixels: 6 units are 1.5 pixels.
    flScale = 0.25f;
    // A texel is four 16-bit integers, 8 bytes, so a grid 228 wide needs a pitch of at least 1824.
    if (!context.pEncoder || unRowPitch < 8 * unGridWidth)
        return false;

    // The lock is asked not to block, so NvEncode_WaitForMotionVectors should have succeeded
    // first.
    VideoEncLockBitstream_t lock{.pOutputBuffer = buffer.pBuffer, .bDoNotWait = 1};
    EtwWriteString("[NvEnc]Lock output(begin)");
    const NVENCSTATUS nStatus = context.table.nvEncLockBitstream(context.pEncoder, &lock);
    EtwWriteString("[NvEnc]Lock output(end)");
    if (nStatus != VideoEnc_Success)
        return false;
    const size_t unMacroblocks = static_cast<size_t>(unColumns) * unRows;
    // The loops below read one entry for every macroblock, so a shorter output is refused. It has
    // to be unlocked on this path too.
    if (lock.unSize < unMacroblocks * sizeof(VideoEncMacroblockVectors_t)) {
        context.table.nvEncUnlockBitstream(context.pEncoder, buffer.pBuffer);
        return false;
    }

    const auto* pMacroblocks = static_cast<const VideoEncMacroblockVectors_t*>(lock.pData);
    auto* pRows = static_cast<uint8_t*>(pData);
    for (uint32_t nRow = 0; nRow < unRows; ++nRow)
        for (uint32_t nColumn = 0; nColumn < unColumns; ++nColumn) {
            const VideoEncMacroblockVectors_t& macroblock =
                pMacroblocks[nRow * unColumns + nColumn];
            // Keeping the low 15 bits makes the value fit a signed 16-bit integer without turning
            // negative: 0x9000 becomes 0x1000.
            const auto nCost = static_cast<int16_t>(macroblock.unCost & 0x7FFF);
            // The four vectors run left to right, then top to bottom. For column 5, row 3 and k =
            // 2, the texel is at row 7 and column 10, 80 bytes into that row. All four share the
            // macroblock's cost.
            for (uint32_t k = 0; k < 4; ++k) {
                const size_t unTexelRow = 2 * nRow + k / 2;
                auto* pTexel = reinterpret_cast<int16_t*>(pRows + unTexelRow * unRowPitch +
                                                          (2 * nColumn + k % 2) * 8);
                pTexel[0] = macroblock.vectors[k].x;
                pTexel[1] = macroblock.vectors[k].y;
                pTexel[2] = nCost;
                pTexel[3] = 0;
            }
        }
    // Only now, since pMacroblocks points into the locked memory.
    context.table.nvEncUnlockBitstream(context.pEncoder, buffer.pBuffer);
    return true;
}

// The encoder goes first, while the CUDA context it may run on and the library that holds its code
// still exist; the library goes last. Resetting it is also what allows NvEncode_Initialize to run
// again.
void NvEncode_Shutdown() {
    EncoderContext_t& context = Context();
    if (context.pEncoder)
        context.table.nvEncDestroyEncoder(context.pEncoder);
    context.pEncoder = nullptr;
    context.pCuda.reset();
    context.library.reset();
}
