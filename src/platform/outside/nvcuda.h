#pragma once

#include <cstddef>
#include <cstdint>

// The first GPU maker's compute driver library, "nvcuda.so", as far as this system uses it: to
// copy a Direct3D 11 texture into device memory that the video encoder reads. Each call answers a
// result, 0 for success, and works in the context that is current on the calling thread. The
// DXGI adapter is this system's gpu::AdapterDesc_t and a Direct3D 11 resource a gpu::ITexture.
// Where the driver has a second version of an entry point, it is exported with "_v2" appended.

namespace gpu {
struct AdapterDesc_t;
class ITexture;
} // namespace gpu

using CUresult = int32_t;

enum ECudaResult : CUresult {
    Cuda_Success = 0,
    Cuda_InvalidValue = 1,
    Cuda_OutOfMemory = 2,
    Cuda_NotInitialized = 3,
    Cuda_NoDevice = 100,
    Cuda_InvalidContext = 201,
    Cuda_AlreadyMapped = 208,
    Cuda_NotMapped = 211,
    Cuda_InvalidHandle = 400,
};

using CUdevice = int32_t;
using CUdeviceptr = uint64_t;
struct CudaContext_t;
using CUcontext = CudaContext_t*;
struct CudaGraphicsResource_t;
using CUgraphicsResource = CudaGraphicsResource_t*;
struct CudaArray_t;
using CUarray = CudaArray_t*;
struct CudaStream_t;
using CUstream = CudaStream_t*;

enum ECudaContextFlags : uint32_t { CudaContext_BlockingSync = 4 };
enum ECudaMapFlags : uint32_t { CudaMap_ReadOnly = 1 };

enum ECudaMemoryType : uint32_t {
    CudaMemory_Host = 1,
    CudaMemory_Device = 2,
    CudaMemory_Array = 3,
};

/// A copy of `Height` rows of `WidthInBytes` bytes; each side is read by its memory type.
struct CUDA_MEMCPY2D {
    size_t srcXInBytes = 0;
    size_t srcY = 0;
    ECudaMemoryType srcMemoryType = CudaMemory_Host;
    const void* srcHost = nullptr;
    CUdeviceptr srcDevice = 0;
    CUarray srcArray = nullptr;
    size_t srcPitch = 0;

    size_t dstXInBytes = 0;
    size_t dstY = 0;
    ECudaMemoryType dstMemoryType = CudaMemory_Host;
    void* dstHost = nullptr;
    CUdeviceptr dstDevice = 0;
    CUarray dstArray = nullptr;
    size_t dstPitch = 0;

    size_t WidthInBytes = 0;
    size_t Height = 0;
};

using cuInit_t = CUresult (*)(uint32_t unFlags);
using cuD3D11GetDevice_t = CUresult (*)(CUdevice* pDevice, const gpu::AdapterDesc_t* pAdapter);
using cuCtxCreate_t = CUresult (*)(CUcontext* pContext, uint32_t unFlags, CUdevice device);
using cuCtxDestroy_t = CUresult (*)(CUcontext context);
using cuCtxPopCurrent_t = CUresult (*)(CUcontext* pContext);
using cuCtxPushCurrent_t = CUresult (*)(CUcontext context);
using cuGraphicsD3D11RegisterResource_t = CUresult (*)(CUgraphicsResource* pResource,
                                                       gpu::ITexture* pTexture, uint32_t unFlags);
using cuGraphicsResourceSetMapFlags_t = CUresult (*)(CUgraphicsResource resource, uint32_t unFlags);
using cuGraphicsUnregisterResource_t = CUresult (*)(CUgraphicsResource resource);
using cuGraphicsMapResources_t = CUresult (*)(uint32_t unCount, CUgraphicsResource* pResources,
                                              CUstream stream);
using cuGraphicsSubResourceGetMappedArray_t = CUresult (*)(CUarray* pArray,
                                                           CUgraphicsResource resource,
                                                           uint32_t unArrayIndex,
                                                           uint32_t unMipLevel);
using cuGraphicsUnmapResources_t = CUresult (*)(uint32_t unCount, CUgraphicsResource* pResources,
                                                CUstream stream);
using cuMemAlloc_t = CUresult (*)(CUdeviceptr* pMemory, size_t unBytes);
using cuMemcpy2D_t = CUresult (*)(const CUDA_MEMCPY2D* pCopy);
using cuMemFree_t = CUresult (*)(CUdeviceptr memory);
