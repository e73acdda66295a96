#pragma once

#include "gpu/context.h"
#include "gpu/swapchain.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gpu {

using Uuid_t = std::array<uint8_t, 16>;

/// Drivers here report no LUID, so it is a hash (FNV-1a) of what identifies the device.
constexpr uint64_t MakeLuid(const Uuid_t& deviceUuid) {
    uint64_t ulHash = 0xcbf29ce484222325;
    for (const uint8_t unByte : deviceUuid)
        ulHash = (ulHash ^ unByte) * 0x100000001b3;
    return (ulHash >> 1) | 1;
}

struct AdapterDesc_t {
    std::string sDescription;
    uint32_t unVendorId = 0;
    uint32_t unDeviceId = 0;
    uint64_t ulDedicatedVideoMemory = 0; ///< In bytes.
    uint64_t ulLuid = 0;                 ///< The same in every process; never 0 or all ones.
    Uuid_t deviceUuid{};                 ///< As Vulkan and OpenGL report it.
    Uuid_t driverUuid{};
    bool bSoftware = false;
};

/// The adapters that can run a device, the default one first. Each call asks the loaded drivers
/// anew.
GPU_API std::vector<AdapterDesc_t> EnumerateAdapters();

/// Makes the objects that contexts draw with. All of it may be called on any thread.
/// A failure gives null and a log line, and its reason where there is a `peResult`.
class GPU_API IDevice : public IObject {
public:
    virtual const AdapterDesc_t& GetAdapter() const = 0;

    /// A reference to it is one to the device. It is not itself locked: see GetContextMutex.
    virtual IContext& GetImmediateContext() = 0;
    /// The immediate context's multithread protection: whoever records on it, maps through it or
    /// flushes it while another thread of the process may do so holds this across the calls.
    virtual std::recursive_mutex& GetContextMutex() = 0;
    virtual CRef<IContext> CreateDeferredContext() = 0;

    virtual CRef<IBuffer> CreateBuffer(const BufferDesc_t& desc, EResult* peResult = nullptr) = 0;
    virtual CRef<ITexture> CreateTexture(const TextureDesc_t& desc,
                                         EResult* peResult = nullptr) = 0;
    virtual CRef<IFence> CreateFence(uint64_t ulInitialValue, bool bShared) = 0;

    virtual CRef<IBuffer> OpenSharedBuffer(SharedHandle_t hShared, EResult* peResult = nullptr) = 0;
    virtual CRef<ITexture> OpenSharedTexture(SharedHandle_t hShared,
                                             EResult* peResult = nullptr) = 0;
    virtual CRef<IFence> OpenSharedFence(SharedHandle_t hShared, EResult* peResult = nullptr) = 0;

    virtual CRef<IShaderResourceView> CreateShaderResourceView(ITexture& texture,
                                                               const ViewDesc_t& desc = {}) = 0;
    virtual CRef<IRenderTargetView> CreateRenderTargetView(ITexture& texture,
                                                           const ViewDesc_t& desc = {}) = 0;
    virtual CRef<IDepthStencilView> CreateDepthStencilView(ITexture& texture,
                                                           const ViewDesc_t& desc = {}) = 0;
    virtual CRef<IUnorderedAccessView> CreateUnorderedAccessView(ITexture& texture,
                                                                 const ViewDesc_t& desc = {}) = 0;

    virtual CRef<IShader> CreateShader(EShaderStage eStage, std::span<const std::byte> spirv) = 0;
    virtual CRef<IInputLayout> CreateInputLayout(std::span<const InputElement_t> elements) = 0;

    virtual CRef<ISamplerState> CreateSamplerState(const SamplerDesc_t& desc) = 0;
    virtual CRef<IBlendState> CreateBlendState(const BlendDesc_t& desc) = 0;
    virtual CRef<IRasterizerState> CreateRasterizerState(const RasterizerDesc_t& desc) = 0;
    virtual CRef<IDepthStencilState> CreateDepthStencilState(const DepthStencilDesc_t& desc) = 0;

    virtual CRef<IQuery> CreateQuery(EQueryType eType) = 0;
    virtual CRef<ISwapChain> CreateSwapChain(const SwapChainDesc_t& desc,
                                             EResult* peResult = nullptr) = 0;

    /// EFormatSupport bits; zero for a format that the device lacks.
    virtual uint32_t GetFormatSupport(EFormat eFormat) const = 0;

    /// Ok, or DeviceLost for good.
    virtual EResult GetStatus() const = 0;

    struct Statistics_t {
        uint64_t ulMemoryInUse = 0; ///< In bytes. The others count up from the device's creation.
        uint64_t ulAllocations = 0;
        uint64_t ulPipelines = 0;
        uint64_t ulRenderPasses = 0;
        uint64_t ulSubmissions = 0;
        uint64_t ulObjects = 0; ///< Vulkan objects asked for: images, views, buffers, fences...
    };
    virtual Statistics_t GetStatistics() const = 0;
};

struct DeviceDesc_t {
    std::optional<uint64_t> ulAdapterLuid; ///< Without one, the default adapter.
    bool bHighPriority = false;            ///< Asks that its work go ahead of other processes'.
};

/// What the devices of this process have made since the layer was loaded, whether it still lives
/// or not. A steady frame makes none of them.
struct MadeObjects_t {
    uint64_t ulObjects = 0;     ///< Vulkan objects asked for: images, views, buffers, fences...
    uint64_t ulAllocations = 0; ///< Of device memory.
    uint64_t ulPipelines = 0;
    uint64_t ulRenderPasses = 0;
    bool operator==(const MadeObjects_t&) const = default;
};
GPU_API MadeObjects_t GetObjectsMadeInProcess();

/// Before the process's first adapter or device, while it has one thread: the devices on the
/// processor that it asks for a high priority then work on at most a third of the machine's
/// processors, so that their threads may run ahead of every ordinary thread and still leave two
/// thirds to the others. A thread count that the user set for the driver holds; above that third,
/// those threads stay ordinary ones.
GPU_API void ShareProcessorsWithOrdinaryThreads();

/// NotFound where there is no such adapter, or no Vulkan at all.
GPU_API CRef<IDevice> CreateDevice(const DeviceDesc_t& desc = {}, EResult* peResult = nullptr);

} // namespace gpu
