#pragma once

#include "os/event.h"
#include "scenemixer/motion/cudainterop.h"

#include <cstdint>
#include <memory>
#include <optional>

// Motion estimation through the first GPU maker's video encoder, one session per process. The
// functions are for the thread that owns the device's immediate context.

namespace gpu {
class IDevice;
class ITexture;
} // namespace gpu

/// Where the encoder writes one eye's vectors, and the event it sets when they are there.
struct NvEncodeMotionVectorBuffer_t {
    void* pBuffer = nullptr;
    std::unique_ptr<os::CEvent> pEvent;
};

/// A texture that the encoder may read, while mapped. Over CUDA, the encoder reads the device
/// memory that the texture is copied into as it is mapped.
struct NvEncodeRegistration_t {
    uint32_t unBufferFormat = 0;
    void* pRegistered = nullptr;
    void* pMapped = nullptr; ///< Null while unmapped.
    std::optional<CCudaInterop::Registration_t> cuda;
};

/// Loads the library and opens a motion-estimation session at the size rounded down to 32 × 16:
/// on the device, or over CUDA on a compute context of the device's GPU. False when it is loaded
/// already, missing, or refuses.
bool NvEncode_Initialize(gpu::IDevice& device, uint32_t unWidth, uint32_t unHeight,
                         bool bUseCuda = false);
/// The session's size, rounded down as above.
uint32_t NvEncode_GetEncodeWidth();
uint32_t NvEncode_GetEncodeHeight();

std::unique_ptr<NvEncodeMotionVectorBuffer_t> NvEncode_CreateMotionVectorBuffer();
void NvEncode_DestroyMotionVectorBuffer(std::unique_ptr<NvEncodeMotionVectorBuffer_t> pBuffer);

/// False unless the texture has the session's size and an 8-bit RGBA, BGRA or NV12 format.
bool NvEncode_RegisterTexture(gpu::ITexture& texture, NvEncodeRegistration_t& registration);
void NvEncode_UnregisterTexture(NvEncodeRegistration_t& registration);
bool NvEncode_MapInput(NvEncodeRegistration_t& registration);
bool NvEncode_UnmapInput(NvEncodeRegistration_t& registration);

/// Starts the estimation of the input against the reference; both must be mapped and alike.
void NvEncode_RunMotionEstimation(uint32_t unEye, const NvEncodeRegistration_t& reference,
                                  const NvEncodeRegistration_t& input,
                                  NvEncodeMotionVectorBuffer_t& buffer);
/// False only when the vectors did not come in time.
bool NvEncode_WaitForMotionVectors(const NvEncodeMotionVectorBuffer_t* pBuffer,
                                   uint32_t unMilliseconds);
/// Writes one (x, y, cost, 0) texel of 16-bit integers per 8×8 block, each 16×16 macroblock a 2×2
/// square, texel rows `unRowPitch` bytes apart. The grid must be twice the macroblocks in each
/// direction; otherwise the size it must be is written back and the answer is false. The scale is
/// pixels per vector unit.
bool NvEncode_ReadMotionVectors(const NvEncodeMotionVectorBuffer_t& buffer, void* pData,
                                uint32_t unRowPitch, uint32_t& unGridWidth, uint32_t& unGridHeight,
                                float& flScale);

void NvEncode_Shutdown();
