#pragma once

#include <cstdint>

// The first GPU maker's video encoder library, "nvEncodeAPI64.so", as far as this system uses it:
// motion estimation between two registered textures (interface 13.0), and HEVC encode sessions
// of the older interface 11.1, whose records are read by that version. One function fills a table
// of the rest; each answers a status, 0 for success. Direct3D 11 devices and textures are this
// system's gpu::IDevice and gpu::ITexture, and the completion event an os::CEvent that the library
// sets.

namespace gpu {
class IDevice;
class ITexture;
} // namespace gpu

namespace os {
class CEvent;
} // namespace os

using NVENCSTATUS = int32_t;

enum EVideoEncStatus : NVENCSTATUS {
    VideoEnc_Success = 0,
    VideoEnc_NoDevice = 1,
    VideoEnc_InvalidParameter = 8,
    VideoEnc_OutOfMemory = 10,
    VideoEnc_Unsupported = 12,
    VideoEnc_LockBusy = 13,
    VideoEnc_NotReady = 14,
    VideoEnc_Generic = 20,
};

constexpr uint32_t k_unVideoEncApiMajorVersion = 13;
constexpr uint32_t k_unVideoEncApiMinorVersion = 0;
constexpr uint32_t k_unVideoEncApiVersion =
    k_unVideoEncApiMajorVersion | k_unVideoEncApiMinorVersion << 24;
/// The interface of the streaming driver's HEVC encoder.
constexpr uint32_t k_unVideoEncApiVersion11_1 = 11 | 1u << 24;
/// What NvEncodeAPIGetMaxSupportedVersion reports: major * 16 + minor.
constexpr uint32_t VideoEncPackedVersion(uint32_t unMajor, uint32_t unMinor) {
    return unMajor << 4 | unMinor;
}

struct VideoEncGuid_t {
    uint32_t unData1;
    uint16_t unData2;
    uint16_t unData3;
    uint8_t data4[8];

    bool operator==(const VideoEncGuid_t&) const = default;
};

constexpr VideoEncGuid_t k_guidVideoEncCodecH264 = {
    0x6BC82762, 0x4E63, 0x4CA4, {0xAA, 0x85, 0x1E, 0x50, 0xF3, 0x21, 0xF6, 0xBF}};
constexpr VideoEncGuid_t k_guidVideoEncCodecHevc = {
    0x6E893990, 0x48B6, 0x445A, {0xB2, 0x12, 0xD3, 0xB5, 0x83, 0xCC, 0xBD, 0x45}};
constexpr VideoEncGuid_t k_guidVideoEncPresetP3 = {
    0x36850110, 0x3A07, 0x441F, {0x94, 0xD5, 0x36, 0x70, 0x63, 0x1F, 0x91, 0xF6}};
constexpr VideoEncGuid_t k_guidVideoEncPresetP2 = {
    0xF37C9C2A, 0x9D62, 0x4B4E, {0x8E, 0x1A, 0x02, 0x55, 0x70, 0x9C, 0x46, 0x12}};
constexpr VideoEncGuid_t k_guidVideoEncHevcProfileMain = {
    0xB514C39A, 0xB55B, 0x40FA, {0x87, 0x8F, 0xF1, 0x25, 0x3B, 0x4D, 0xFD, 0xEC}};
constexpr VideoEncGuid_t k_guidVideoEncHevcProfileMain10 = {
    0xFA4D2B6C, 0x3A5B, 0x411A, {0x80, 0x18, 0x0A, 0x3F, 0x5E, 0x3C, 0x9B, 0xE5}};

enum EVideoEncCapability : uint32_t {
    VideoEncCaps_WidthMax = 16,
    VideoEncCaps_HeightMax = 17,
    VideoEncCaps_DynamicResolutionChange = 19,
    VideoEncCaps_DynamicBitrateChange = 20,
    VideoEncCaps_ConstrainedEncoding = 24,
    VideoEncCaps_CustomVbvBufferSize = 26,
    VideoEncCaps_DynamicSliceMode = 27,
    VideoEncCaps_AsyncEncode = 30,
    VideoEncCaps_MacroblocksPerFrameMax = 31,
    VideoEncCaps_MacroblocksPerSecondMax = 32,
    VideoEncCaps_MotionEstimationOnly = 36,
    VideoEncCaps_TenBitEncode = 39,
};

enum EVideoEncDeviceType : uint32_t {
    VideoEncDevice_DirectX = 0,
    VideoEncDevice_Cuda = 1,
};

enum EVideoEncBufferFormat : uint32_t {
    VideoEncBuffer_Undefined = 0,
    VideoEncBuffer_NV12 = 1,
    VideoEncBuffer_YUV420_10Bit = 0x10000, ///< Two planes of 16-bit samples, as P010.
    VideoEncBuffer_ARGB = 0x1000000,       ///< B, G, R, A in memory.
    VideoEncBuffer_AYUV = 0x4000000,
    VideoEncBuffer_ABGR = 0x10000000, ///< R, G, B, A in memory.
};

enum EVideoEncResourceType : uint32_t {
    VideoEncResource_DirectX = 0,
    VideoEncResource_CudaDevicePointer = 1,
};

struct VideoEncOpenSessionParams_t {
    uint32_t unApiVersion = k_unVideoEncApiVersion;
    EVideoEncDeviceType eDeviceType = VideoEncDevice_DirectX;
    void* pDevice = nullptr; ///< The gpu::IDevice, or the compute context.
};

enum EVideoEncRateControl : uint32_t {
    VideoEncRateControl_ConstantQP = 0,
    VideoEncRateControl_VBR = 1,
    VideoEncRateControl_CBR = 2,
};

enum EVideoEncTuning : uint32_t {
    VideoEncTuning_Undefined = 0,
    VideoEncTuning_HighQuality = 1,
    VideoEncTuning_LowLatency = 2,
    VideoEncTuning_UltraLowLatency = 3,
};

enum EVideoEncQpMapMode : uint32_t {
    VideoEncQpMap_Disabled = 0,
    VideoEncQpMap_Emphasis = 1,
    VideoEncQpMap_Delta = 2,
};

/// Rate control of an encode session, replaced with every frame's reconfiguration.
struct VideoEncRateControl_t {
    EVideoEncRateControl eMode = VideoEncRateControl_ConstantQP;
    uint32_t unAverageBitRate = 0; ///< Bits per second.
    uint32_t unMaxBitRate = 0;
    uint32_t unVbvBufferSize = 0; ///< Bits.
    uint32_t unVbvInitialDelay = 0;
    uint32_t bZeroReorderDelay = 0;
    uint32_t bMultiPass = 0;
    uint32_t bAdaptiveQuantization = 0;
    uint32_t unLowDelayKeyFrameScale = 0;
    uint32_t unLookaheadDepth = 0;
    EVideoEncQpMapMode eQpMapMode = VideoEncQpMap_Disabled;
};

/// The video signal that an HEVC stream declares.
struct VideoEncVui_t {
    uint32_t bVideoSignalTypePresent = 0;
    uint32_t unVideoFormat = 0;
    uint32_t bFullRange = 0;
    uint32_t bColourDescriptionPresent = 0;
    uint32_t unColourPrimaries = 0;
    uint32_t unTransferCharacteristics = 0;
    uint32_t unMatrixCoefficients = 0;
};

/// How each picture is cut into slices; mode 3 gives the count of slices per picture.
enum EVideoEncSliceMode : uint32_t {
    VideoEncSlice_Macroblocks = 0,
    VideoEncSlice_Bytes = 1,
    VideoEncSlice_Rows = 2,
    VideoEncSlice_Count = 3,
};

struct VideoEncHevcConfig_t {
    uint32_t unLevel = 0; ///< 183 for 6.1, 186 for 6.2.
    uint32_t unTier = 0;  ///< 1: high.
    uint32_t bRepeatSpsPps = 0;
    uint32_t bConstrainedIntraPrediction = 0;
    EVideoEncSliceMode eSliceMode = VideoEncSlice_Macroblocks;
    uint32_t unSliceModeData = 0;
    uint32_t unIdrPeriod = 0;
    uint32_t unChromaFormat = 1; ///< 1: 4:2:0, 3: 4:4:4.
    uint32_t unPixelBitDepthMinus8 = 0;
    uint32_t unSpsId = 0;
    VideoEncVui_t vui;
};

/// The parts of a preset configuration that motion estimation reads.
struct VideoEncConfig_t {
    static constexpr uint32_t k_unInfiniteGop = 0xffffffff;

    uint32_t unGopLength = 0;
    uint32_t unFrameIntervalP = 0;
    uint32_t unFrameFieldMode = 0;        ///< 1: frames.
    uint32_t unMotionVectorPrecision = 0; ///< 3: quarter pixels.
    EVideoEncRateControl eRateControl = VideoEncRateControl_ConstantQP;
    uint32_t constantQP[3] = {}; ///< Inter P, inter B, intra.
    /// The H.264 configuration.
    uint32_t unH264Flags = 0;
    uint32_t unIdrPeriod = 0;
    uint8_t h264Words[256] = {};
    /// Of HEVC encode sessions.
    VideoEncGuid_t profileGuid{};
    VideoEncRateControl_t rateControl;
    VideoEncHevcConfig_t hevc;
};

struct VideoEncInitializeParams_t {
    VideoEncGuid_t encodeGuid;
    VideoEncGuid_t presetGuid;
    uint32_t unEncodeWidth = 0;
    uint32_t unEncodeHeight = 0;
    uint32_t unDisplayWidth = 0;
    uint32_t unDisplayHeight = 0;
    uint32_t unMaxEncodeWidth = 0;
    uint32_t unMaxEncodeHeight = 0;
    uint32_t unFrameRateNumerator = 30;
    uint32_t unFrameRateDenominator = 1;
    uint32_t bAsynchronous = 0;
    uint32_t bPictureTypeDecision = 0;
    uint32_t bMotionEstimationOnly = 0;
    uint32_t unTuningInfo = 0;
    EVideoEncBufferFormat eBufferFormat = VideoEncBuffer_NV12;
    VideoEncConfig_t* pConfig = nullptr;
    uint32_t bEnableSubFrameWrite = 0;
    uint32_t bEnableOutputInVideoMemory = 0;
};

/// A reconfiguration between two pictures: new rate control, size or a restart of the stream.
struct VideoEncReconfigureParams_t {
    VideoEncInitializeParams_t reInitEncodeParams;
    uint32_t bResetEncoder = 0;
    uint32_t bForceIdr = 0;
};

enum EVideoEncPictureFlags : uint32_t {
    VideoEncPicture_ForceIntra = 1,
    VideoEncPicture_ForceIdr = 2,
    VideoEncPicture_OutputSpsPps = 4,
    VideoEncPicture_EndOfStream = 8,
};

enum EVideoEncPictureStructure : uint32_t { VideoEncPictureStructure_Frame = 1 };

/// One picture to encode. Its bits go into the output buffer; the completion event is set when
/// they are there. The end-of-stream picture has no input and sets its event once every picture
/// before it came out.
struct VideoEncPictureParams_t {
    uint32_t unInputWidth = 0;
    uint32_t unInputHeight = 0;
    uint32_t unEncodePicFlags = 0; ///< EVideoEncPictureFlags.
    uint32_t unFrameIndex = 0;
    uint64_t ulInputTimeStamp = 0;
    void* pInputBuffer = nullptr; ///< A mapped resource.
    void* pOutputBitstream = nullptr;
    os::CEvent* pCompletionEvent = nullptr;
    EVideoEncBufferFormat eBufferFormat = VideoEncBuffer_Undefined;
    EVideoEncPictureStructure ePictureStructure = VideoEncPictureStructure_Frame;
    EVideoEncSliceMode eSliceMode = VideoEncSlice_Macroblocks;
    uint32_t unSliceModeData = 0;
    uint32_t bConstrainedFrame = 0;
    /// One signed QP offset per 32×32 block, rows of (width / 32) blocks; null for none.
    const int8_t* pQpDeltaMap = nullptr;
    uint32_t unQpDeltaMapSize = 0;
};

struct VideoEncRegisterResource_t {
    EVideoEncResourceType eType = VideoEncResource_DirectX;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    uint32_t unPitch = 0;
    void* pResource = nullptr; ///< The gpu::ITexture.
    EVideoEncBufferFormat eBufferFormat = VideoEncBuffer_Undefined;
};

struct VideoEncMotionEstimationParams_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    void* pInput = nullptr; ///< Mapped resources.
    void* pReference = nullptr;
    void* pMotionVectorBuffer = nullptr;
    EVideoEncBufferFormat eBufferFormat = VideoEncBuffer_Undefined;
    os::CEvent* pCompletionEvent = nullptr;
    uint32_t unViewId = 0;
};

/// One 16×16 macroblock of a motion-vector buffer.
struct VideoEncMacroblockVectors_t {
    struct Vector_t {
        int16_t x; ///< Quarter pixels, to where the block's content lay in the reference.
        int16_t y;
    };
    Vector_t vectors[4]; ///< Its 8×8 blocks in raster order.
    uint8_t unMacroblockType;
    uint8_t unPartitionType;
    uint16_t unReserved;
    uint32_t unCost;
};
static_assert(sizeof(VideoEncMacroblockVectors_t) == 24);

struct VideoEncLockBitstream_t {
    void* pOutputBuffer = nullptr; ///< The motion-vector or bitstream buffer.
    uint32_t bDoNotWait = 0;
    void* pData = nullptr; ///< Out.
    uint32_t unSize = 0;   ///< Out, in bytes.
    /// Out, of a bitstream: the picture's frame index, time stamp and whether it is an IDR.
    uint32_t unFrameIndex = 0;
    uint64_t ulOutputTimeStamp = 0;
    uint32_t bIdr = 0;
};

/// Filled by NvEncodeAPICreateInstance. `pEncoder` is the session.
struct VideoEncFunctionTable_t {
    uint32_t unVersion = k_unVideoEncApiVersion;
    NVENCSTATUS (*nvEncOpenEncodeSessionEx)(const VideoEncOpenSessionParams_t*, void** ppEncoder);
    NVENCSTATUS(*nvEncGetEncodeCaps)
    (void* pEncoder, VideoEncGuid_t codec, uint32_t unCapability, int32_t* pnValue);
    NVENCSTATUS(*nvEncGetEncodePresetConfigEx)
    (void* pEncoder, VideoEncGuid_t codec, VideoEncGuid_t preset, uint32_t unTuningInfo,
     VideoEncConfig_t* pConfig);
    NVENCSTATUS (*nvEncInitializeEncoder)(void* pEncoder, const VideoEncInitializeParams_t*);
    NVENCSTATUS (*nvEncCreateMVBuffer)(void* pEncoder, void** ppBuffer);
    NVENCSTATUS (*nvEncDestroyMVBuffer)(void* pEncoder, void* pBuffer);
    NVENCSTATUS (*nvEncRegisterAsyncEvent)(void* pEncoder, os::CEvent* pEvent);
    NVENCSTATUS (*nvEncUnregisterAsyncEvent)(void* pEncoder, os::CEvent* pEvent);
    NVENCSTATUS(*nvEncRegisterResource)
    (void* pEncoder, const VideoEncRegisterResource_t*, void** ppRegistered);
    NVENCSTATUS (*nvEncUnregisterResource)(void* pEncoder, void* pRegistered);
    NVENCSTATUS (*nvEncMapInputResource)(void* pEncoder, void* pRegistered, void** ppMapped);
    NVENCSTATUS (*nvEncUnmapInputResource)(void* pEncoder, void* pMapped);
    /// Returns at once; the event is set when the vectors are in the buffer.
    NVENCSTATUS(*nvEncRunMotionEstimationOnly)
    (void* pEncoder, const VideoEncMotionEstimationParams_t*);
    NVENCSTATUS (*nvEncLockBitstream)(void* pEncoder, VideoEncLockBitstream_t*);
    NVENCSTATUS (*nvEncUnlockBitstream)(void* pEncoder, void* pBuffer);
    NVENCSTATUS (*nvEncDestroyEncoder)(void* pEncoder);
    /// Why the session's last call failed; empty after a success.
    const char* (*nvEncGetLastErrorString)(void* pEncoder);
    // HEVC encoding, of the 11.1 interface.
    NVENCSTATUS (*nvEncCreateBitstreamBuffer)(void* pEncoder, void** ppBuffer);
    NVENCSTATUS (*nvEncDestroyBitstreamBuffer)(void* pEncoder, void* pBuffer);
    NVENCSTATUS(*nvEncReconfigureEncoder)
    (void* pEncoder, const VideoEncReconfigureParams_t*);
    /// Returns at once with an asynchronous session; the picture's event tells when it is done.
    NVENCSTATUS (*nvEncEncodePicture)(void* pEncoder, const VideoEncPictureParams_t*);
};

#pragma GCC visibility push(default)
extern "C" {
/// The newest interface the library serves, packed as VideoEncPackedVersion.
NVENCSTATUS NvEncodeAPIGetMaxSupportedVersion(uint32_t* punVersion);
/// The table's version is the interface the caller speaks: 13.0 or 11.1.
NVENCSTATUS NvEncodeAPICreateInstance(VideoEncFunctionTable_t* pTable);
}
#pragma GCC visibility pop
