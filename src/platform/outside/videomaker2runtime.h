#pragma once

// The second GPU maker's media runtime, loaded by name ("amfrt64.so"), as the streaming driver
// drives its HEVC encoder: a factory that makes contexts on a Direct3D 11 device, components by
// name with named properties, surfaces made from the device's textures, and the encoded pictures
// that come out as data objects with a buffer. Every object is reference-counted; the runtime
// keeps its own reference to what it queues.

#include <cstdint>

namespace gpu {
class IDevice;
class ITexture;
} // namespace gpu

enum EVideoRuntimeResult : int32_t {
    VideoRuntime_Ok = 0,
    VideoRuntime_Fail = 1,
    VideoRuntime_InvalidArgument = 2,
    VideoRuntime_NotInitialized = 3,
    VideoRuntime_OutOfRange = 5,
    VideoRuntime_NotFound = 6,
    VideoRuntime_WrongType = 7,
    VideoRuntime_InvalidFormat = 8,
    VideoRuntime_Eof = 23,
    VideoRuntime_Repeat = 24,
    VideoRuntime_InputFull = 25,
    VideoRuntime_NoFreeSurfaces = 35,
};

enum EVideoRuntimeSurfaceFormat : int32_t {
    VideoRuntimeSurface_Unknown = 0,
    VideoRuntimeSurface_NV12 = 1,
    VideoRuntimeSurface_P010 = 2,
};

enum EVideoRuntimeVariantType : int32_t {
    VideoRuntimeVariant_Empty = 0,
    VideoRuntimeVariant_Bool = 1,
    VideoRuntimeVariant_Int64 = 2,
    VideoRuntimeVariant_Rate = 3,
};

struct VideoRuntimeRate_t {
    uint32_t unNumerator;
    uint32_t unDenominator;
};

/// A property's value: integers travel as 64-bit, flags as booleans, frame rates as a rate.
struct VideoRuntimeVariant_t {
    EVideoRuntimeVariantType eType = VideoRuntimeVariant_Empty;
    union {
        int64_t nValue = 0;
        bool bValue;
        VideoRuntimeRate_t rate;
    };

    static VideoRuntimeVariant_t Bool(bool bValue) {
        VideoRuntimeVariant_t variant;
        variant.eType = VideoRuntimeVariant_Bool;
        variant.bValue = bValue;
        return variant;
    }
    static VideoRuntimeVariant_t Int64(int64_t nValue) {
        VideoRuntimeVariant_t variant;
        variant.eType = VideoRuntimeVariant_Int64;
        variant.nValue = nValue;
        return variant;
    }
    static VideoRuntimeVariant_t Rate(uint32_t unNumerator, uint32_t unDenominator) {
        VideoRuntimeVariant_t variant;
        variant.eType = VideoRuntimeVariant_Rate;
        variant.rate = {unNumerator, unDenominator};
        return variant;
    }
};

/// An inclusive range of an input size.
struct VideoRuntimeRange_t {
    int32_t nMin;
    int32_t nMax;
};

struct VideoRuntimeInputCaps_t {
    VideoRuntimeRange_t width;
    VideoRuntimeRange_t height;
};

/// The direct graphics level of a context's device; 11.0.
constexpr int32_t k_nVideoRuntimeDX11Level = 0xB000;

/// The component that encodes HEVC on the GPU.
constexpr char k_pchVideoRuntimeHevcEncoder[] = "AMFVideoEncoderHW_HEVC";

/// Contexts, components, capabilities, surfaces, data and buffers: one opaque kind, each with
/// named properties where the runtime gives them.
struct VideoRuntimeObject_t;

/// The factory's calls. An object handed out carries one reference for the caller.
struct VideoRuntimeFactory_t {
    uint64_t ulVersion; ///< Four 16-bit parts, the major first.

    void (*Acquire)(VideoRuntimeObject_t* pObject);
    void (*Release)(VideoRuntimeObject_t* pObject);
    /// A result code as text, for logs; never null.
    const char* (*GetResultText)(EVideoRuntimeResult eResult);
    EVideoRuntimeResult (*SetProperty)(VideoRuntimeObject_t* pObject, const char* pchName,
                                       const VideoRuntimeVariant_t* pValue);
    EVideoRuntimeResult (*GetProperty)(VideoRuntimeObject_t* pObject, const char* pchName,
                                       VideoRuntimeVariant_t* pValue);

    EVideoRuntimeResult (*CreateContext)(VideoRuntimeObject_t** ppContext);
    EVideoRuntimeResult (*InitDX11)(VideoRuntimeObject_t* pContext, gpu::IDevice* pDevice,
                                    int32_t nLevel);
    EVideoRuntimeResult (*TerminateContext)(VideoRuntimeObject_t* pContext);
    EVideoRuntimeResult (*CreateSurfaceFromDX11Native)(VideoRuntimeObject_t* pContext,
                                                       gpu::ITexture* pTexture,
                                                       VideoRuntimeObject_t** ppSurface);

    EVideoRuntimeResult (*CreateComponent)(VideoRuntimeObject_t* pContext, const char* pchId,
                                           VideoRuntimeObject_t** ppComponent);
    EVideoRuntimeResult (*Init)(VideoRuntimeObject_t* pComponent,
                                EVideoRuntimeSurfaceFormat eFormat, int32_t nWidth,
                                int32_t nHeight);
    /// Capabilities as an object whose properties are read.
    EVideoRuntimeResult (*GetCaps)(VideoRuntimeObject_t* pComponent, VideoRuntimeObject_t** ppCaps);
    EVideoRuntimeResult (*GetInputCaps)(VideoRuntimeObject_t* pCaps,
                                        VideoRuntimeInputCaps_t* pInputCaps);
    /// VideoRuntime_InputFull while the component's queue of input is full.
    EVideoRuntimeResult (*SubmitInput)(VideoRuntimeObject_t* pComponent,
                                       VideoRuntimeObject_t* pSurface);
    /// Ok with data or with none yet; Repeat when there is nothing to give; Eof after a drain.
    EVideoRuntimeResult (*QueryOutput)(VideoRuntimeObject_t* pComponent,
                                       VideoRuntimeObject_t** ppData);
    /// Drops what is queued and not yet encoded.
    EVideoRuntimeResult (*Flush)(VideoRuntimeObject_t* pComponent);
    /// Encodes what is queued; output ends with Eof.
    EVideoRuntimeResult (*Drain)(VideoRuntimeObject_t* pComponent);
    EVideoRuntimeResult (*Terminate)(VideoRuntimeObject_t* pComponent);

    /// The bytes of a data object, as a buffer object.
    EVideoRuntimeResult (*QueryBuffer)(VideoRuntimeObject_t* pData,
                                       VideoRuntimeObject_t** ppBuffer);
    const void* (*GetNative)(VideoRuntimeObject_t* pBuffer);
    uint64_t (*GetSize)(VideoRuntimeObject_t* pBuffer);
};

/// The library's one entry point, its factory loader: the runtime's version and its factory,
/// which stays valid while the library is loaded.
using PFN_VideoRuntimeInit = EVideoRuntimeResult (*)(uint64_t* pulVersion,
                                                     VideoRuntimeFactory_t** ppFactory);
constexpr char k_pchVideoRuntimeInitName[] = "VideoRuntimeInit";
constexpr char k_pchVideoRuntimeLibrary[] = "amfrt64.so";
