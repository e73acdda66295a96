#pragma once

#include <cstdint>

namespace gpu {
class IDevice;
class ITexture;
} // namespace gpu

namespace NvOpticalFlow {

/// Motion estimation through the first GPU maker's optical-flow library, one session per process,
/// on the thread that owns the device's immediate context. Its vectors stay on the GPU, one per
/// 4×4 block in 1/32 pixels; the context's later work sees them.
class NvOFD3D11 {
public:
    /// Loads the library and opens a session. Quality 0 is the fastest, 2 the best. False when it
    /// is open already, missing, or refuses.
    static bool Init(gpu::IDevice& device, uint32_t unWidth, uint32_t unHeight, uint32_t unQuality);
    /// Null when the library refuses it.
    static void* RegisterResource(gpu::ITexture& texture);
    static void UnregisterResource(void* pResource);
    /// Nothing happens without input, reference and output. The cost may be null.
    static void CalculateMotion(uint32_t unEye, void* pReference, void* pInput, void* pOutput,
                                void* pCost);
    static void Shutdown();
};

} // namespace NvOpticalFlow
