#pragma once

#include <cstdint>

// The first GPU maker's optical-flow library, "nvofapi64.so", for Direct3D 11. One function fills
// a table of the rest; each answers a status, 0 for success. Devices, contexts and textures are
// this system's gpu::IDevice, gpu::IContext and gpu::ITexture. A session is used from the thread
// that owns the context it was made with.

namespace gpu {
class IContext;
class IDevice;
class ITexture;
} // namespace gpu

using NV_OF_STATUS = int32_t;

enum ENvOFStatus : NV_OF_STATUS {
    NvOF_Success = 0,
    NvOF_NotAvailable = 1,
    NvOF_InvalidParameter = 4,
    NvOF_Unsupported = 6,
    NvOF_Generic = 10,
};

constexpr uint32_t k_unNvOFApiVersion = 16; ///< 1.0

enum ENvOFMode : uint32_t { NvOFMode_OpticalFlow = 1 };

enum ENvOFPerformanceLevel : uint32_t {
    NvOFPerformance_Slow = 5,
    NvOFPerformance_Medium = 10,
    NvOFPerformance_Fast = 20,
};

/// What the capability queries can be asked.
enum ENvOFCapability : uint32_t {
    NvOFCaps_OutputGridSizes = 1,
    NvOFCaps_HintGridSizes = 2,
};

struct NvOFInitParams_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    uint32_t unOutputGridSize = 4; ///< Pixels on a side of the block that one vector stands for.
    uint32_t unHintGridSize = 0;
    ENvOFMode eMode = NvOFMode_OpticalFlow;
    ENvOFPerformanceLevel ePerformanceLevel = NvOFPerformance_Medium;
    uint32_t bEnableExternalHints = 0;
    uint32_t bEnableOutputCost = 0;
};

/// The input and reference are NV12 or 8-bit RGBA textures of the session's size.
struct NvOFExecuteInput_t {
    void* pInputFrame = nullptr; ///< Registered resources.
    void* pReferenceFrame = nullptr;
    void* pExternalHints = nullptr;
    uint32_t bDisableTemporalHints = 0;
};

/// R16G16_SInt textures of one texel per output block: the vector in 1/32 pixels, to where the
/// block's content lay in the reference, and its cost in the first channel.
struct NvOFExecuteOutput_t {
    void* pOutputBuffer = nullptr;
    void* pOutputCostBuffer = nullptr;
};

struct NvOFFunctionTable_t {
    NV_OF_STATUS(*nvCreateOpticalFlowD3D11)
    (gpu::IDevice* pDevice, gpu::IContext* pContext, void** ppSession);
    NV_OF_STATUS (*nvOFInit)(void* pSession, const NvOFInitParams_t* pParams);
    NV_OF_STATUS (*nvOFGetCapsCount)(void* pSession, uint32_t unCapability, uint32_t* punCount);
    NV_OF_STATUS(*nvOFGetCaps)
    (void* pSession, uint32_t unCapability, uint32_t* pValues, uint32_t unCount);
    NV_OF_STATUS(*nvOFRegisterResourceD3D11)
    (void* pSession, gpu::ITexture* pTexture, void** ppResource);
    NV_OF_STATUS (*nvOFUnregisterResourceD3D11)(void* pResource);
    /// Done once the context's later work runs.
    NV_OF_STATUS(*nvOFExecute)
    (void* pSession, const NvOFExecuteInput_t* pInput, const NvOFExecuteOutput_t* pOutput);
    NV_OF_STATUS (*nvOFDestroy)(void* pSession);
};

#pragma GCC visibility push(default)
extern "C" {
NV_OF_STATUS NvOFAPICreateInstanceD3D11(uint32_t unApiVersion, NvOFFunctionTable_t* pTable);
}
#pragma GCC visibility pop
