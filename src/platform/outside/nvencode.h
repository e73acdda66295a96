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

enum ENvEncStatus : NVENCSTATUS {
    NvEnc_Success = 0,
    NvEnc_NoDevice = 1,
    NvEnc_InvalidParameter = 8,
    NvEnc_OutOfMemory = 10,
    NvEnc_Unsupported = 12,
    NvEnc_LockBusy = 13,
    NvEnc_NotReady = 14,
    NvEnc_Generic = 20,
};

constexpr uint32_t k_unNvEncApiMajorVersion = 13;
constexpr uint32_t k_unNvEncApiMinorVersion = 0;
constexpr uint32_t k_unNvEncApiVersion = k_unNvEncApiMajorVersion | k_unNvEncApiMinorVersion << 24;
/// The interface of the streaming driver's HEVC encoder.
constexpr uint32_t k_unNvEncApiVersion11_1 = 11 | 1u << 24;
/// What NvEncodeAPIGetMaxSupportedVersion reports: major * 16 + minor.
constexpr uint32_t NvEncPackedVersion(uint32_t unMajor, uint32_t unMinor) {
    return unMajor << 4 | unMinor;
}

struct NvEncGuid_t {
    uint32_t unData1;
    uint16_t unData2;
    uint16_t unData3;
    uint8_t data4[8];

    bool operator==(const NvEncGuid_t&) const = default;
};

constexpr NvEncGuid_t k_guidNvEncCodecH264 = {
    0x6BC82762, 0x4E63, 0x4CA4, {0xAA, 0x85, 0x1E, 0x50, 0xF3, 0x21, 0xF6, 0xBF}};
constexpr NvEncGuid_t k_guidNvEncCodecHevc = {
    0x6E893990, 0x48B6, 0x445A, {0xB2, 0x12, 0xD3, 0xB5, 0x83, 0xCC, 0xBD, 0x45}};
constexpr NvEncGuid_t k_guidNvEncPresetP3 = {
    0x36850110, 0x3A07, 0x441F, {0x94, 0xD5, 0x36, 0x70, 0x63, 0x1F, 0x91, 0xF6}};

enum ENvEncCapability : uint32_t {
    NvEncCaps_WidthMax = 16,
    NvEncCaps_HeightMax = 17,
    NvEncCaps_DynamicResolutionChange = 19,
    NvEncCaps_DynamicBitrateChange = 20,
    NvEncCaps_ConstrainedEncoding = 24,
    NvEncCaps_CustomVbvBufferSize = 26,
    NvEncCaps_DynamicSliceMode = 27,
    NvEncCaps_AsyncEncode = 30,
    NvEncCaps_MacroblocksPerFrameMax = 31,
    NvEncCaps_MacroblocksPerSecondMax = 32,
    NvEncCaps_MotionEstimationOnly = 36,
    NvEncCaps_TenBitEncode = 39,
};

enum ENvEncDeviceType : uint32_t {
    NvEncDevice_DirectX = 0,
    NvEncDevice_Cuda = 1,
};

enum ENvEncBufferFormat : uint32_t {
    NvEncBuffer_Undefined = 0,
    NvEncBuffer_NV12 = 1,
    NvEncBuffer_ARGB = 0x1000000,  ///< B, G, R, A in memory.
    NvEncBuffer_ABGR = 0x10000000, ///< R, G, B, A in memory.
};

enum ENvEncResourceType : uint32_t {
    NvEncResource_DirectX = 0,
    NvEncResource_CudaDevicePointer = 1,
};

struct NvEncOpenSessionParams_t {
    uint32_t unApiVersion = k_unNvEncApiVersion;
    ENvEncDeviceType eDeviceType = NvEncDevice_DirectX;
    void* pDevice = nullptr; ///< The gpu::IDevice, or the compute context.
};

enum ENvEncRateControl : uint32_t { NvEncRateControl_ConstantQP = 0 };

/// The parts of a preset configuration that motion estimation reads.
struct NvEncConfig_t {
    static constexpr uint32_t k_unInfiniteGop = 0xffffffff;

    uint32_t unGopLength = 0;
    uint32_t unFrameIntervalP = 0;
    uint32_t unFrameFieldMode = 0;        ///< 1: frames.
    uint32_t unMotionVectorPrecision = 0; ///< 3: quarter pixels.
    ENvEncRateControl eRateControl = NvEncRateControl_ConstantQP;
    uint32_t constantQP[3] = {}; ///< Inter P, inter B, intra.
    /// The H.264 configuration.
    uint32_t unH264Flags = 0;
    uint32_t unIdrPeriod = 0;
    uint8_t h264Words[256] = {};
};

struct NvEncInitializeParams_t {
    NvEncGuid_t encodeGuid;
    NvEncGuid_t presetGuid;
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
    ENvEncBufferFormat eBufferFormat = NvEncBuffer_NV12;
    NvEncConfig_t* pConfig = nullptr;
};

struct NvEncRegisterResource_t {
    ENvEncResourceType eType = NvEncResource_DirectX;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    uint32_t unPitch = 0;
    void* pResource = nullptr; ///< The gpu::ITexture.
    ENvEncBufferFormat eBufferFormat = NvEncBuffer_Undefined;
};

struct NvEncMotionEstimationParams_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    void* pInput = nullptr; ///< Mapped resources.
    void* pReference = nullptr;
    void* pMotionVectorBuffer = nullptr;
    ENvEncBufferFormat eBufferFormat = NvEncBuffer_Undefined;
    os::CEvent* pCompletionEvent = nullptr;
    uint32_t unViewId = 0;
};

/// One 16×16 macroblock of a motion-vector buffer.
struct NvEncMacroblockVectors_t {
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
static_assert(sizeof(NvEncMacroblockVectors_t) == 24);

struct NvEncLockBitstream_t {
    void* pOutputBuffer = nullptr; ///< The motion-vector buffer.
    uint32_t bDoNotWait = 0;
    void* pData = nullptr; ///< Out.
    uint32_t unSize = 0;   ///< Out, in bytes.
};

/// Filled by NvEncodeAPICreateInstance. `pEncoder` is the session.
struct NvEncFunctionTable_t {
    uint32_t unVersion = k_unNvEncApiVersion;
    NVENCSTATUS (*nvEncOpenEncodeSessionEx)(const NvEncOpenSessionParams_t*, void** ppEncoder);
    NVENCSTATUS(*nvEncGetEncodeCaps)
    (void* pEncoder, NvEncGuid_t codec, uint32_t unCapability, int32_t* pnValue);
    NVENCSTATUS(*nvEncGetEncodePresetConfigEx)
    (void* pEncoder, NvEncGuid_t codec, NvEncGuid_t preset, uint32_t unTuningInfo,
     NvEncConfig_t* pConfig);
    NVENCSTATUS (*nvEncInitializeEncoder)(void* pEncoder, const NvEncInitializeParams_t*);
    NVENCSTATUS (*nvEncCreateMVBuffer)(void* pEncoder, void** ppBuffer);
    NVENCSTATUS (*nvEncDestroyMVBuffer)(void* pEncoder, void* pBuffer);
    NVENCSTATUS (*nvEncRegisterAsyncEvent)(void* pEncoder, os::CEvent* pEvent);
    NVENCSTATUS (*nvEncUnregisterAsyncEvent)(void* pEncoder, os::CEvent* pEvent);
    NVENCSTATUS(*nvEncRegisterResource)
    (void* pEncoder, const NvEncRegisterResource_t*, void** ppRegistered);
    NVENCSTATUS (*nvEncUnregisterResource)(void* pEncoder, void* pRegistered);
    NVENCSTATUS (*nvEncMapInputResource)(void* pEncoder, void* pRegistered, void** ppMapped);
    NVENCSTATUS (*nvEncUnmapInputResource)(void* pEncoder, void* pMapped);
    /// Returns at once; the event is set when the vectors are in the buffer.
    NVENCSTATUS(*nvEncRunMotionEstimationOnly)
    (void* pEncoder, const NvEncMotionEstimationParams_t*);
    NVENCSTATUS (*nvEncLockBitstream)(void* pEncoder, NvEncLockBitstream_t*);
    NVENCSTATUS (*nvEncUnlockBitstream)(void* pEncoder, void* pBuffer);
    NVENCSTATUS (*nvEncDestroyEncoder)(void* pEncoder);
    /// Why the session's last call failed; empty after a success.
    const char* (*nvEncGetLastErrorString)(void* pEncoder);
};

#pragma GCC visibility push(default)
extern "C" {
/// The newest interface the library serves, packed as NvEncPackedVersion.
NVENCSTATUS NvEncodeAPIGetMaxSupportedVersion(uint32_t* punVersion);
/// The table's version is the interface the caller speaks: 13.0 or 11.1.
NVENCSTATUS NvEncodeAPICreateInstance(NvEncFunctionTable_t* pTable);
}
#pragma GCC visibility pop
