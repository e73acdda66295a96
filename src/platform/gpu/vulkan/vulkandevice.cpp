/*
 * Creates the device and, through it, the other objects of the interface. CreateDevice picks an
 * adapter, and Init then builds the logical device, the queue and the immediate context in that
 * order, since each needs the one before. Objects that can fail to start go through Initialized,
 * which gives them out only if their Init succeeds. Resources share one ResourceSite_t, and shared
 * handles are first looked up among the device's own resources before they are opened from
 * outside. At the end the context is flushed and the queue stopped before the members go.
 */
#include "gpu/device.h"

#include "gpu/sharing/fence.h"
#include "gpu/vulkan/deferredcontext.h"
#include "gpu/vulkan/windowswapchain.h"

#include <algorithm>

namespace gpu {
namespace {

// Atomic, so that devices made on different threads still get different numbers. The first is 1.
std::atomic<uint32_t> g_unDeviceCount = 0;

// The result pointer may be null. The null that comes back converts to an empty CRef, so a failure
// can be reported and returned in one statement.
std::nullptr_t Report(EResult eResult, EResult* peResult) {
    if (peResult)
        *peResult = eResult;
    return nullptr;
}

/// Takes a new object, and gives it out if its Init succeeds.
template <typename Object, typename... Arguments>
CRef<Object> Initialized(Object* pNew, EResult* peResult, const Arguments&... arguments) {
    // The reference is taken before Init runs, so an object whose Init fails is released on
    // return.
    CRef<Object> pObject(pNew);
    const EResult eResult = pObject->Init(arguments...);
    Report(eResult, peResult);
    return eResult == EResult::Ok ? pObject : nullptr;
}

class CDevice final : public IDevice, private IMutexOwner {
public:
    CDevice(std::shared_ptr<CInstance> pInstance, const Adapter_t& adapter)
        : m_vk(std::move(pInstance), adapter), m_shaders(m_vk) {}

    ~CDevice() override {
        // There is no context if Init failed early, and then there is no recorded work to send off
        // either.
        if (!m_context)
            return;
        // The flush comes first because the queue has to be still running to take the last
        // recorded work.
        m_context->Flush();
        m_queue->Stop();
    }

    EResult Init(bool bHighPriority) {
        GPU_TRY(m_vk.Init(bHighPriority));
        {
            // The queue's thread tells when work has finished, which the device's callers wait for:
            // as favoured as they are, on a busy machine.
            std::optional<CFavouredThreads> favoured;
            // The favour lasts only for this block, so it covers the start of the queue's thread
            // and not the rest of the caller's work.
            if (bHighPriority)
                favoured.emplace();
            m_queue.emplace(m_vk);
        }
        return m_context.emplace(*this, m_vk, *m_queue).Init();
    }

    // Adding needs no ordering, because the caller already has a reference that keeps the device
    // alive. The decrement in Release does need it: the thread that deletes must see what other
    // threads did before they let go.
    void AddRef() override { m_unReferences.fetch_add(1, std::memory_order_relaxed); }
    void Release() override {
        if (m_unReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    const AdapterDesc_t& GetAdapter() const override { return m_vk.GetAdapter().desc; }
    IContext& GetImmediateContext() override { return *m_context; }
    std::recursive_mutex& GetContextMutex() override { return m_contextMutex; }
    CRef<IContext> CreateDeferredContext() override { return new CDeferredContext(*this); }

    CRef<IBuffer> CreateBuffer(const BufferDesc_t& desc, EResult* peResult) override {
        return Initialized(new CBuffer(GetSite(), desc), peResult);
    }

    CRef<ITexture> CreateTexture(const TextureDesc_t& desc, EResult* peResult) override {
        return Initialized(new CTexture(GetSite(), desc), peResult);
    }

    CRef<IFence> CreateFence(uint64_t ulInitialValue, bool bShared) override {
        std::shared_ptr<CSharedObject> pShared;
        // A fence that is not shared goes on with a null pShared. Only a failed attempt to share
        // one ends here.
        if (bShared && !(pShared = CSharedObject::Create({.eKind = ESharedKind::Fence}, {})))
            return nullptr;
        const CRef pFence(new CFence(*this, std::move(pShared)));
        // The value is set before anyone else can see the fence.
        pFence->SetValue(ulInitialValue);
        return pFence;
    }

    CRef<IBuffer> OpenSharedBuffer(SharedHandle_t hShared, EResult* peResult) override {
        // The member pointer tells Open which part of the shared description belongs to this kind
        // of resource.
        return Open<CBuffer>(hShared, ESharedKind::Buffer, &SharedDescription_t::buffer, peResult);
    }

    CRef<ITexture> OpenSharedTexture(SharedHandle_t hShared, EResult* peResult) override {
        return Open<CTexture>(hShared, ESharedKind::Texture, &SharedDescription_t::texture,
                              peResult);
    }

    CRef<IFence> OpenSharedFence(SharedHandle_t hShared, EResult* peResult) override {
        // Unlike Open below, this neither looks among the device's own shared objects nor compares
        // adapters.
        auto pShared = CSharedObject::Open(hShared, ESharedKind::Fence, m_sharingProblems);
        Report(pShared ? EResult::Ok : EResult::NotFound, peResult);
        return pShared ? new CFence(*this, std::move(pShared)) : nullptr;
    }

    CRef<IShaderResourceView> CreateShaderResourceView(ITexture& texture,
                                                       const ViewDesc_t& desc) override {
        return CreateView<IShaderResourceView>(texture, desc, Bind_ShaderResource);
    }

    CRef<IRenderTargetView> CreateRenderTargetView(ITexture& texture,
                                                   const ViewDesc_t& desc) override {
        return CreateView<IRenderTargetView>(texture, desc, Bind_RenderTarget);
    }

    CRef<IDepthStencilView> CreateDepthStencilView(ITexture& texture,
                                                   const ViewDesc_t& desc) override {
        return CreateView<IDepthStencilView>(texture, desc, Bind_DepthStencil);
    }

    CRef<IUnorderedAccessView> CreateUnorderedAccessView(ITexture& texture,
                                                         const ViewDesc_t& desc) override {
        return CreateView<IUnorderedAccessView>(texture, desc, Bind_UnorderedAccess);
    }

    CRef<IShader> CreateShader(EShaderStage eStage, std::span<const std::byte> spirv) override {
        // The library gives a pointer to its module, or null, and a null module becomes a null
        // shader.
        const ShaderModule_t* pModule = m_shaders.AddShader(eStage, spirv);
        return pModule ? new CShader(*this, *pModule) : nullptr;
    }

    CRef<IInputLayout> CreateInputLayout(std::span<const InputElement_t> elements) override {
        const InputElements* pElements = m_shaders.AddInputLayout(elements);
        return pElements ? new CInputLayout(*this, *pElements) : nullptr;
    }

    CRef<ISamplerState> CreateSamplerState(const SamplerDesc_t& desc) override {
        // This call has no result to fill in, so a failed Init shows only as a null return.
        return Initialized(new CSamplerState(*this, desc), nullptr, m_vk);
    }

    CRef<IBlendState> CreateBlendState(const BlendDesc_t& desc) override {
        return new CBlendState(*this, desc);
    }

    CRef<IRasterizerState> CreateRasterizerState(const RasterizerDesc_t& desc) override {
        return new CRasterizerState(*this, desc);
    }

    CRef<IDepthStencilState> CreateDepthStencilState(const DepthStencilDesc_t& desc) override {
        return new CDepthStencilState(*this, desc);
    }

    CRef<IQuery> CreateQuery(EQueryType eType) override { return new CQuery(*this, eType); }

    CRef<ISwapChain> CreateSwapChain(const SwapChainDesc_t& desc, EResult* peResult) override {
        return Initialized(new CSwapChain(GetSite(), *m_context, desc), peResult);
    }

    uint32_t GetFormatSupport(EFormat eFormat) const override {
        return QueryFormatSupport(m_vk, eFormat);
    }

    EResult GetStatus() const override { return m_queue->GetStatus(); }

    Statistics_t GetStatistics() const override {
        const CLogicalDevice::Counters_t& counters = m_vk.GetCounters();
        return {counters.ulMemoryInUse,  counters.ulAllocations, counters.ulPipelines,
                counters.ulRenderPasses, counters.ulSubmissions, counters.ulObjects};
    }

private:
    uint32_t GetOwnerNumber() const override { return m_unNumber; }

    void AfterRecordedWork(std::function<void()> action) override {
        // The flush puts the work recorded so far into the queue, so the action comes after it and
        // not ahead of it.
        m_context->Flush();
        m_queue->Then(std::move(action));
    }

    // IMutexOwner is a private base, so only code inside this class can pass the device on as one.
    ResourceSite_t GetSite() { return {*this, m_vk, *m_queue, *this, m_ownShared}; }

    template <typename Resource, typename Desc>
    CRef<Resource> Open(SharedHandle_t hShared, ESharedKind eKind, Desc SharedDescription_t::*pDesc,
                        EResult* peResult) {
        // A handle that this device shared itself leads back to the existing resource, not to a
        // second object over the same memory. It skips the checks below.
        if (CRef<Resource> pOwn = m_ownShared.Find<Resource>(hShared)) {
            Report(EResult::Ok, peResult);
            return pOwn;
        }
        const auto pShared = CSharedObject::Open(hShared, eKind, m_sharingProblems);
        if (!pShared)
            return Report(EResult::NotFound, peResult);
        const SharedDescription_t& description = pShared->GetDescription();
        const Desc& desc = description.*pDesc;
        // Vulkan lets opaque memory handles be imported only where both the device and the driver
        // UUID match those of the exporter. The flags must also say that the resource is one
        // shared by handle.
        if (description.deviceUuid != GetAdapter().deviceUuid ||
            description.driverUuid != GetAdapter().driverUuid || !IsSharedByFlags(desc.unMiscFlags))
            return Report(Fail(EResult::Unsupported,
                               "Shared handle 0x%x was not shared on this adapter", hShared),
                          peResult);
        // The resource receives the opened object along with the description stored in it, so its
        // Init works with the creator's sizes and formats and not with the caller's.
        return Initialized(new Resource(GetSite(), desc, pShared), peResult);
    }

    template <typename Interface>
    CRef<Interface> CreateView(ITexture& texture, const ViewDesc_t& desc, EBindFlags eBinding) {
        auto* pTexture = AsOwn<CTexture>(*this, &texture, "Making a view");
        // The flag is tested here because the free function does not do it. The gpu:: prefix is
        // needed, as the member of the same name would otherwise hide that function.
        if (pTexture && (pTexture->GetDesc().unBindFlags & eBinding))
            return gpu::CreateView<Interface>(*pTexture, desc, eBinding);
        if (pTexture)
            Log(ELogLevel::Error, "Cannot make a view: the texture is not made to be bound so");
        return nullptr;
    }

    // Starts at zero; the first CRef to take the device makes it one.
    std::atomic<uint32_t> m_unReferences = 0;
    const uint32_t m_unNumber = ++g_unDeviceCount;
    os::CRepeatedProblems m_sharingProblems{[](std::string_view svLine) {
        // A string_view need not end in a zero, so its length is passed along with the pointer.
        Log(ELogLevel::Error, "%.*s", static_cast<int>(svLine.size()), svLine.data());
    }};
    COwnSharedResources m_ownShared; ///< Outlives the queue and the context, which hold resources.
    // The order from here on matters. Members are destroyed from the last to the first, so the
    // context goes before the queue, and both go before the shader library and the logical device
    // they work with. The constructor also needs m_vk to exist before m_shaders.
    CLogicalDevice m_vk;
    CShaderLibrary m_shaders;
    std::optional<CQueue> m_queue;
    std::optional<CImmediateContext> m_context;
    // Nothing in this class locks it; it is only handed out through GetContextMutex. Being
    // recursive, it can be locked again by a thread that already has it.
    std::recursive_mutex m_contextMutex;
};

} // namespace

CRef<IDevice> CreateDevice(const DeviceDesc_t& desc, EResult* peResult) {
    const auto pInstance = CInstance::Acquire();
    // Without an instance the list is empty, so that failure ends in the same branch as a machine
    // with no device.
    const auto adapters = pInstance ? pInstance->ListAdapters() : std::vector<Adapter_t>();
    const auto found = std::ranges::find_if(adapters, [&](const Adapter_t& adapter) {
        // A LUID of zero accepts the first adapter listed.
        return !desc.ulAdapterLuid || adapter.desc.ulLuid == desc.ulAdapterLuid;
    });
    if (found == adapters.end()) {
        return Report(Fail(EResult::NotFound, adapters.empty()
                                                  ? "There is no usable Vulkan device"
                                                  : "No Vulkan device has the LUID asked for"),
                      peResult);
    }
    return Initialized(new CDevice(pInstance, *found), peResult, desc.bHighPriority);
}

} // namespace gpu
