#pragma once

#include "gpu/device.h"

/// In a 64-bit shared handle, this bit marks the low half as an NT handle. The gpu layer opens
/// both kinds alike, in any process of the system, and neither needs closing.
constexpr uint64_t k_ulSharedHandleNTBit = uint64_t{1} << 32;

enum ESharedHandleKind : uint32_t { SharedHandleKind_NT = 0, SharedHandleKind_Legacy = 1 };

struct DXGISharedHandle_t {
    gpu::SharedHandle_t hShared = 0; ///< 0 on failure
    ESharedHandleKind eKind = SharedHandleKind_NT;
};

/// The handle of a shared texture or buffer. Logs why there is none.
DXGISharedHandle_t GetDXGISharedHandle(gpu::IObject* pResource);

/// These open a 64-bit handle of either kind. Handle 0 fails without asking the device.
bool OpenSharedResourceHandle(gpu::IDevice& device, uint64_t ulSharedHandle,
                              gpu::CRef<gpu::ITexture>& pTexture);
bool OpenSharedResourceHandle(gpu::IDevice& device, uint64_t ulSharedHandle,
                              gpu::CRef<gpu::IBuffer>& pBuffer);
