#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

// The other GPU maker's VR library, "amdlvr64.so". Its objects are interfaces with a Release; every
// call answers a status, 0 for success. Direct3D 11 devices and textures are this system's
// gpu::IDevice and gpu::ITexture. Any thread may call it, but one object from one thread at a time.

namespace gpu {
class IDevice;
class ITexture;
} // namespace gpu

using ALVR_RESULT = int32_t;

enum EALVRResult : ALVR_RESULT {
    ALVR_OK = 0,
    ALVR_FAIL = 1,
    ALVR_INVALID_ARGUMENT = 2,
    ALVR_NOT_SUPPORTED = 4,
    ALVR_TIMEOUT = 9,
    ALVR_DISPLAY_CHANGED = 11, ///< The display went or came; it must be opened anew.
};

/// The version of the interfaces declared here, for ALVRInit.
constexpr uint64_t k_ulALVRVersion = 0x0001000000110000; // 1.0.17.0

enum EALVRDisplayKind : uint32_t {
    ALVRDisplayKind_All = 0,
    ALVRDisplayKind_Hidden = 2, ///< Headsets, which the desktop does not show.
};

enum EALVRResourceKind : uint32_t {
    ALVRResource_D3D11Texture = 1,
};

struct ALVRDisplayTiming_t {
    uint32_t unHorizontalActive;
    uint32_t unHorizontalBlanking;
    uint32_t unVerticalActive;
    uint32_t unVerticalBlanking;
    uint32_t unPixelClockKHz;
};

struct ALVRSurfaceDesc_t {
    uint32_t unFormat;     ///< DXGI.
    uint32_t unUsage;      ///< 5: shown by the display and drawn by the GPU.
    uint32_t unApiSupport; ///< 2: Direct3D 11.
};

struct ALVRVsyncInfo_t {
    uint64_t ulVsyncCounter;
    uint64_t ulVsyncTicks; ///< Of the performance counter.
};

struct IALVRObject {
    virtual void Release() = 0;

protected:
    ~IALVRObject() = default;
};

struct IALVRFence : IALVRObject {
    /// ALVR_TIMEOUT when the GPU has not passed it within the time.
    virtual ALVR_RESULT Wait(uint32_t unMilliseconds) = 0;
};

struct IALVRGpuSemaphore : IALVRObject {};

struct IALVRSurface : IALVRObject {
    /// For a Direct3D 11 texture, a gpu::ITexture that stays the surface's; kept by the caller's
    /// reference.
    virtual ALVR_RESULT GetApiResource(uint32_t unKind, void** ppResource) = 0;
};

struct IALVRDevice : IALVRObject {
    virtual ALVR_RESULT CreateFence(IALVRFence** ppFence) = 0;
    /// The fence passes when the GPU has finished what the Direct3D device was given so far.
    virtual ALVR_RESULT SubmitFence(IALVRFence* pFence) = 0;
    virtual ALVR_RESULT CreateGpuSemaphore(IALVRGpuSemaphore** ppSemaphore) = 0;
    /// The GPU holds the Direct3D device's later work until the semaphore is signalled.
    virtual ALVR_RESULT GpuWait(uint32_t unFlags, uint64_t ulValue,
                                IALVRGpuSemaphore* pSemaphore) = 0;
};

struct IALVRDisplay : IALVRObject {
    virtual uint32_t GetEdidVendorId() = 0;
    virtual const char* GetName() = 0;
    virtual uint32_t GetId() = 0;
    virtual ALVR_RESULT GetAdapterLuid(uint64_t* pulLuid) = 0;
    virtual ALVR_RESULT Open(IALVRDevice* pDevice) = 0;
    virtual ALVR_RESULT GetDisplayMode(ALVRDisplayTiming_t* pTiming) = 0;
    virtual ALVR_RESULT CreatePresentableSurface(const ALVRSurfaceDesc_t* pDesc,
                                                 IALVRSurface** ppSurface) = 0;
    /// Shows the surface from the next vsync on; the fence passes when it is on the panel.
    virtual ALVR_RESULT Present(IALVRSurface* pSurface, bool bVSync, IALVRFence* pFence) = 0;
    /// The driver signals the semaphore when the GPU may render the next frame.
    virtual ALVR_RESULT RenderWait(IALVRGpuSemaphore* pSemaphore, uint32_t unFlags) = 0;
    virtual ALVR_RESULT GetVsyncInfo(ALVRVsyncInfo_t* pInfo) = 0;
};

/// Called on a thread of the library when displays come or go.
using ALVRDisplayChangedCallback_t = void (*)(void* pContext);

struct IALVRDisplayManager : IALVRObject {
    virtual uint32_t GetDisplayCount(uint32_t unKind) = 0;
    virtual ALVR_RESULT GetDisplay(uint32_t unKind, uint32_t unIndex, IALVRDisplay** ppDisplay) = 0;
    virtual ALVR_RESULT CreateHiddenDisplay(uint32_t unId, IALVRDisplay** ppDisplay) = 0;
    virtual ALVR_RESULT SetDisplayChangedCallback(ALVRDisplayChangedCallback_t pfnCallback,
                                                  void* pContext) = 0;
};

/// What a motion estimator can take: pictures smaller than the maximum, and one result per block.
struct ALVRMotionEstimatorDesc_t {
    uint32_t unMaxWidth;
    uint32_t unMaxHeight;
    uint32_t unBlockWidth;
    uint32_t unBlockHeight;
};

/// Memory that the compute context writes and the CPU reads.
struct IALVRBuffer : IALVRObject {
    virtual ALVR_RESULT Map(void** ppData) = 0;
    virtual ALVR_RESULT Unmap() = 0;
};

/// One estimation on its way.
struct IALVRMotionQuery : IALVRObject {};

/// Work that the library runs beside the Direct3D device's.
struct IALVRComputeContext : IALVRObject {
    virtual ALVR_RESULT CreateBuffer(uint32_t unSize, IALVRBuffer** ppBuffer) = 0;
    /// A two-plane NV12 surface that Direct3D 11 can share.
    virtual ALVR_RESULT CreateNV12Surface(uint32_t unWidth, uint32_t unHeight,
                                          IALVRSurface** ppSurface) = 0;
    /// A view of one plane, in a format code of the library: 62 the luma, 50 the chroma.
    virtual ALVR_RESULT CreateSurfaceView(IALVRSurface* pParent, uint32_t unFormatCode,
                                          IALVRSurface** ppView) = 0;
};

/// Finds where each block of a picture lay in an earlier one. The output holds, per block of the
/// description, two 16-byte rows of two 8-byte vectors, int16 x and y in quarter pixels to where
/// the content lay in the reference.
struct IALVRMotionEstimator : IALVRObject {
    virtual ALVR_RESULT GetDesc(ALVRMotionEstimatorDesc_t* pDesc) = 0;
    virtual ALVR_RESULT Open() = 0;
    virtual ALVR_RESULT Close() = 0;
    /// Starts the estimation of the input's luma against the reference's; returns at once.
    virtual ALVR_RESULT SubmitCompute(IALVRComputeContext* pContext, IALVRSurface* pInput,
                                      IALVRSurface* pReference, IALVRBuffer* pOutput,
                                      IALVRMotionQuery** ppQuery) = 0;
    /// Waits until the query's vectors are in its output.
    virtual ALVR_RESULT QueryMotionVectors(IALVRMotionQuery* pQuery) = 0;
};

/// A GPU semaphore of a Direct3D 11 device of the library, as the Vulkan device waits or signals
/// it.
struct IALVRSemaphoreVulkan : IALVRObject {};

/// What a Direct3D 11 texture, shared by its handle, becomes on a Vulkan device. Its size and
/// layers are those of the texture.
struct ALVRVulkanOpenImageDesc_t {
    uint32_t unSharedHandle;
    bool bNtHandle;
    VkFormat eFormat;
    VkImageUsageFlags unUsage;
    VkImageLayout eInitialLayout;
    uint32_t unQueueFamilyIndex;
    uint32_t unImageCount; ///< 1.
};

/// An application's Vulkan device, which shares textures and semaphores with the library's Direct3D
/// 11 devices where the device itself cannot.
struct IALVRDeviceExVulkan : IALVRObject {
    virtual ALVR_RESULT OpenLVRSemaphore(IALVRGpuSemaphore* pSemaphore,
                                         IALVRSemaphoreVulkan** ppSemaphore) = 0;
    /// The image is bound to the texture's memory; CloseSharedImage destroys it.
    virtual ALVR_RESULT OpenSharedImage(const ALVRVulkanOpenImageDesc_t* pDesc,
                                        VkImage* pImage) = 0;
    virtual ALVR_RESULT CloseSharedImage(VkImage image) = 0;
    /// The semaphore takes the value once the queue's work so far has finished.
    virtual ALVR_RESULT QueueSemaphoreSignal(VkQueue queue, IALVRSemaphoreVulkan* pSemaphore,
                                             uint64_t ulValue) = 0;
    /// The queue's later work waits until the semaphore has the value.
    virtual ALVR_RESULT QueueSemaphoreWait(VkQueue queue, IALVRSemaphoreVulkan* pSemaphore,
                                           uint64_t ulValue) = 0;
};

/// The library's hold on an application's Vulkan instance.
struct IALVRExtensionVulkan : IALVRObject {
    virtual ALVR_RESULT CreateALVRDeviceExVulkan(VkDevice device,
                                                 IALVRDeviceExVulkan** ppDevice) = 0;
};

struct IALVRFactory : IALVRObject {
    virtual ALVR_RESULT CreateALVRDeviceExD3D11(gpu::IDevice* pDevice, IALVRDevice** ppDevice) = 0;
    /// A Direct3D 11 device whose work the GPU takes before other processes', on the adapter with
    /// that LUID (0: the default one). The caller gets one reference.
    virtual ALVR_RESULT CreateDeviceHP3D(uint64_t ulAdapterLuid, gpu::IDevice** ppDevice) = 0;
    virtual ALVR_RESULT CreateMotionEstimator(IALVRDevice* pDevice, uint32_t unWidth,
                                              uint32_t unHeight,
                                              IALVRMotionEstimator** ppEstimator) = 0;
    virtual ALVR_RESULT CreateComputeContext(IALVRDevice* pDevice,
                                             IALVRComputeContext** ppContext) = 0;
    virtual ALVR_RESULT CreateALVRExtensionVulkan(VkInstance instance,
                                                  IALVRExtensionVulkan** ppExtension) = 0;
};

#pragma GCC visibility push(default)
extern "C" {
ALVR_RESULT ALVRInit(uint64_t ulVersion, IALVRFactory** ppFactory);
ALVR_RESULT ALVRDisplayInit(uint64_t ulVersion, IALVRDisplayManager** ppManager);
/// The library's file version: four 16-bit parts, the major in the highest bits.
uint64_t ALVRGetFileVersion();
}
#pragma GCC visibility pop
