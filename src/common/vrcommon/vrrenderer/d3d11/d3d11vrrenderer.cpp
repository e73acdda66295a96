// Start-up, fixed-function state, synchronisation and drawing.

#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"

#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/tracing.h"

#include <algorithm>

using D3D11VRRenderer::GetNative;
using D3D11VRRenderer::Wrap;

namespace {

// Draw and Dispatch bind these empty sets once they are done, to clear the slots they filled.
constexpr std::array<gpu::IShaderResourceView*, gpu::k_unTextureSlots> k_noTextures{};
constexpr std::array<gpu::IUnorderedAccessView*, gpu::k_unUnorderedAccessSlots> k_noUAVs{};

/// The gpu objects in a description's slots.
template <class TBase, size_t unSlots, class... TMember>
auto GetNatives(const std::array<TBase*, unSlots>& resources, TMember... pMember) {
    std::array<decltype(GetNative(resources[0], pMember...)), unSlots> natives;
    for (size_t i = 0; i < unSlots; ++i)
        natives[i] = GetNative(resources[i], pMember...);
    return natives;
}

// Serves DrawDesc and DispatchDesc alike, as it needs only pTextures and pSamplers. The whole set
// is written from slot 0 up, so nothing an earlier call bound in those slots shows through.
template <class TDesc>
void BindTextures(gpu::IContext& context, gpu::EShaderStage eStage, const TDesc& desc) {
    context.SetShaderResources(
        eStage, 0, GetNatives(desc.pTextures, &D3D11VRRenderer::Texture::pShaderResourceView));
    context.SetSamplers(eStage, 0, GetNatives(desc.pSamplers));
}

// Linear smooths within one mip level but takes the nearest level, while Trilinear also blends
// between two levels. A value outside the cases becomes Point.
gpu::EFilter ToGpu(EFilter eFilter) {
    switch (eFilter) {
    case Filter_Linear:
        return gpu::EFilter::LinearMipPoint;
    case Filter_Trilinear:
        return gpu::EFilter::Trilinear;
    case Filter_Anisotropic:
        return gpu::EFilter::Anisotropic;
    default:
        return gpu::EFilter::Point;
    }
}

/// For the enumerations that the gpu layer numbers alike. Other values mean what 0 means.
template <auto eGpuLast, auto eLast>
auto ToSameNumber(decltype(eLast) eValue) {
    // Only the last pair is compared, so a value added to one enumeration alone stops the build,
    // while the order of the values before it has to be kept equal by hand.
    static_assert(uint32_t(eGpuLast) == eLast);
    return decltype(eGpuLast)(eValue <= eLast ? uint32_t(eValue) : 0);
}

// The values named here and below are the last ones on both sides and also the limit in
// ToSameNumber. A value added after one of them has to be named instead, or it would turn into 0.
constexpr auto ToGpuAddressMode = ToSameNumber<gpu::EAddressMode::Border, AddressMode_Border>;
constexpr auto ToGpuBorderColor =
    ToSameNumber<gpu::EBorderColor::OpaqueBlack, BorderColor_OpaqueBlack>;
constexpr auto ToGpuBlendFactor =
    ToSameNumber<gpu::EBlendFactor::InvDstAlpha, BlendFactor_InvDstAlpha>;
constexpr auto ToGpuCullMode = ToSameNumber<gpu::ECullMode::Front, CullMode_Front>;
constexpr auto ToGpuTopology = ToSameNumber<gpu::ETopology::PointList, PrimitiveTopology_PointList>;

// Writes a line such as GPUCountingSemaphore::Signal(42), with FAILED!! after it on an error, and
// passes the outcome on so that Signal and Wait can return it directly.
bool TraceFenceCommand(const char* pchCommand, uint64_t ulValue, gpu::EResult eResult) {
    const bool bSucceeded = eResult == gpu::EResult::Ok;
    EtwWriteStringF("GPUCountingSemaphore::%s(%llu)%s", pchCommand,
                    static_cast<unsigned long long>(ulValue), bSucceeded ? "" : " FAILED!!");
    return bSucceeded;
}

} // namespace

bool CD3D11VRRenderer::Init(gpu::IDevice& device, gpu::IContext& immediateContext,
                            gpu::IContext* pDeferredContext, vr::IVRResources* pResources,
                            bool bAnnotations) {
    m_pDevice = &device;
    m_pImmediateContext = &immediateContext;
    m_pDeferredContext = pDeferredContext;
    m_pResources = pResources;
    m_bAnnotations = bAnnotations;
    m_bUseDeferredContext = false;
    // The state block needs a context, so it exists only from here on, and SaveDeviceState and
    // RestoreDeviceState must not be called earlier.
    m_stateBlock.emplace(immediateContext);
    return Initialize();
}

bool CD3D11VRRenderer::Initialize() {
    // Clears the tables first, so that nothing of an earlier set survives a reload. Having no
    // resources counts as success with the tables left empty.
    m_shaders = {};
    return !m_pResources || m_shaders.Load(*m_pDevice, *m_pResources);
}

void CD3D11VRRenderer::RecreateShaders() {
    Initialize();
}

IVRRenderer::Sampler* CD3D11VRRenderer::CreateSampler(const SamplerDesc& desc) {
    return Wrap<D3D11VRRenderer::Sampler>(m_pDevice->CreateSamplerState({
        .eFilter = ToGpu(desc.eFilter),
        .eAddressU = ToGpuAddressMode(desc.eAddressU),
        .eAddressV = ToGpuAddressMode(desc.eAddressV),
        .eBorderColor = ToGpuBorderColor(desc.eBorderColor),
        .unMaxAnisotropy = SamplerDesc::k_unMaxAnisotropy,
        .flMaxLOD = desc.flMaxLOD,
        .flLODBias = desc.flLODBias,
    }));
}

IVRRenderer::RasterizerState* CD3D11VRRenderer::CreateRasterizerState(const RasterizerDesc& desc) {
    return Wrap<D3D11VRRenderer::RasterizerState>(m_pDevice->CreateRasterizerState({
        .eCullMode = ToGpuCullMode(desc.eCullMode),
        .bFrontCounterClockwise = desc.eFrontFace == FrontFace_CounterClockwise,
        .bWireframe = desc.eFillMode == FillMode_Wireframe,
    }));
}

IVRRenderer::BlendState* CD3D11VRRenderer::CreateBlendState(const BlendDesc& desc) {
    return Wrap<D3D11VRRenderer::BlendState>(m_pDevice->CreateBlendState({
        .bEnable = desc.bBlendEnable,
        .eSrcColor = ToGpuBlendFactor(desc.eSrcColor),
        .eDstColor = ToGpuBlendFactor(desc.eDstColor),
        .eSrcAlpha = ToGpuBlendFactor(desc.eSrcAlpha),
        .eDstAlpha = ToGpuBlendFactor(desc.eDstAlpha),
        .unWriteMask = GetColorWriteBits(desc.eWriteMask),
    }));
}

IVRRenderer::DepthStencilState*
CD3D11VRRenderer::CreateDepthStencilState(const DepthStencilDesc& desc) {
    // The comparison is fixed: nearer is smaller, in line with the 1.0 that ClearTexture writes,
    // and a second pass over the same geometry still draws, because equal depths pass.
    return Wrap<D3D11VRRenderer::DepthStencilState>(m_pDevice->CreateDepthStencilState({
        .bDepthEnable = desc.bDepthEnable,
        .bDepthWrite = desc.bDepthWrite,
        .eDepthTest = gpu::EComparison::LessEqual,
    }));
}

IVRRenderer::EventQuery* CD3D11VRRenderer::CreateEventQuery() {
    return Wrap<D3D11VRRenderer::EventQuery>(m_pDevice->CreateQuery(gpu::EQueryType::Event));
}

void CD3D11VRRenderer::IssueEventQuery(EventQuery* pQuery) {
    if (gpu::IQuery* pNative = GetNative(pQuery))
        GetCurrentContext().IssueQuery(*pNative);
}

bool CD3D11VRRenderer::IsEventQueryDone(EventQuery* pQuery) {
    // A query that can never finish counts as done, or its caller would poll for ever.
    gpu::IQuery* pNative = GetNative(pQuery);
    // Only NotReady keeps the caller waiting, so an error such as a lost device also ends the
    // wait. The immediate context is asked even while the deferred one is in use, as D3D11 cannot
    // return query data from a deferred context.
    return !pNative || m_pImmediateContext->GetQueryData(*pNative) != gpu::EResult::NotReady;
}

IVRRenderer::GPUCountingSemaphore*
CD3D11VRRenderer::CreateGPUCountingSemaphore(uint64_t* pulSharedHandle, uint32_t) {
    // The fence starts at 0, so a Wait for 0 passes at once and the first useful Signal is 1 or
    // more. Its shared handle is what ImportGPUCountingSemaphoreFromSharedHandle opens on the
    // other side.
    const gpu::CRef<gpu::IFence> pFence = m_pDevice->CreateFence(0, true);
    if (pulSharedHandle)
        *pulSharedHandle = pFence ? pFence->GetSharedHandle() : 0;
    return Wrap<D3D11VRRenderer::GPUCountingSemaphore>(pFence);
}

IVRRenderer::GPUCountingSemaphore*
CD3D11VRRenderer::ImportGPUCountingSemaphoreFromSharedHandle(uint64_t ulSharedHandle) {
    const gpu::CRef<gpu::IFence> pFence =
        m_pDevice->OpenSharedFence(static_cast<gpu::SharedHandle_t>(ulSharedHandle));
    if (!pFence)
        LogWithLevel(LogLevel_Error, "CD3D11VRRenderer::ImportGPUCountingSemaphoreFromSharedHandle "
                                     "- Failed to import GPU counting shared semaphore.\n");
    return Wrap<D3D11VRRenderer::GPUCountingSemaphore>(pFence);
}

bool CD3D11VRRenderer::Signal(GPUCountingSemaphore* pSemaphore, uint64_t ulValue, EQueueIndex) {
    const CThreadWatchdogLocation location("CD3D11VRRenderer::Signal");
    gpu::IFence* pFence = GetNative(pSemaphore);
    if (!pFence)
        return false;
    gpu::EResult eResult;
    {
        // A driver that hangs in the signal itself is told apart from one that hangs around it.
        const CThreadWatchdogLocation native("ID3D11DeviceContext4::Signal");
        // The GPU sets the value once the earlier work on the immediate context is done, so the
        // fence may not have reached ulValue when this call returns. Commands still held in a
        // deferred context are not covered.
        eResult = m_pImmediateContext->Signal(*pFence, ulValue);
    }
    return TraceFenceCommand("Signal", ulValue, eResult);
}

// Holds back later GPU work on the immediate context until the fence reaches ulValue; the calling
// thread does not block for it. Without a fence nothing is queued and the result is false.
bool CD3D11VRRenderer::Wait(GPUCountingSemaphore* pSemaphore, uint64_t ulValue, EQueueIndex) {
    gpu::IFence* pFence = GetNative(pSemaphore);
    return pFence &&
           TraceFenceCommand("Wait", ulValue, m_pImmediateContext->Wait(*pFence, ulValue));
}

void CD3D11VRRenderer::SetRenderTargets(std::span<Texture* const> targets, Texture* pDepth,
                                        const Viewport_t& viewport) {
    // Starts as all null, so with two targets slots 0 and 1 are set and the others are unbound.
    // Targets past k_unMaxRenderTargets are dropped.
    std::array<gpu::IRenderTargetView*, VRRenderer::k_unMaxRenderTargets> views{};
    for (size_t i = 0; i < std::min(targets.size(), views.size()); ++i)
        views[i] = GetNative(targets[i], &D3D11VRRenderer::Texture::pRenderTargetView);

    gpu::IContext& context = GetCurrentContext();
    context.SetRenderTargets(views,
                             GetNative(pDepth, &D3D11VRRenderer::Texture::pDepthStencilView));
    context.SetViewport({viewport.flX, viewport.flY, viewport.flWidth, viewport.flHeight});
}

// Sets what a draw needs apart from the render targets and the viewport, which SetRenderTargets
// has to set beforehand.
void CD3D11VRRenderer::BindPipeline(const DrawDesc& desc) {
    using enum gpu::EShaderStage;
    gpu::IContext& context = GetCurrentContext();
    context.SetTopology(ToGpuTopology(desc.ePrimitiveTopology));
    context.SetDepthStencilState(GetNative(desc.pDepthStencilState));
    context.SetBlendState(GetNative(desc.pBlendState));
    context.SetRasterizerState(GetNative(desc.pRasterizerState));
    // In D3D11 an input layout is made to fit the input signature of a vertex shader, so the two
    // are looked up with the same index.
    context.SetInputLayout(m_shaders.inputLayouts[desc.eVertexShader].Get());
    context.SetShader(Vertex, m_shaders.vertexShaders[desc.eVertexShader].Get());
    context.SetShader(Pixel, m_shaders.pixelShaders[desc.ePixelShader].Get());

    context.SetConstantBuffers(Vertex, 0, GetNatives(desc.pVSConstantBuffers));
    context.SetConstantBuffers(Pixel, 0, GetNatives(desc.pPSConstantBuffers));
    BindTextures(context, Pixel, desc);
    if (desc.bVertexShaderResources)
        BindTextures(context, Vertex, desc);

    // A shader can make its vertices from the vertex index alone. An earlier vertex buffer then
    // stays bound, as nothing is set in its place.
    if (desc.pVertexBuffer)
        context.SetVertexBuffer(GetNative(desc.pVertexBuffer), desc.unVertexStride);
    context.SetIndexBuffer(GetNative(desc.pIndexBuffer), desc.b32BitIndices
                                                             ? gpu::EIndexFormat::UInt32
                                                             : gpu::EIndexFormat::UInt16);
}

void CD3D11VRRenderer::Draw(const DrawDesc& desc, const char* pchName) {
    // Tested before BeginEvent, so that the early return cannot leave an event open.
    if (!HasValidShaders(desc))
        return;
    if (pchName)
        BeginEvent(pchName);

    BindPipeline(desc);
    gpu::IContext& context = GetCurrentContext();
    if (desc.pIndexBuffer)
        context.DrawIndexed(desc.unCount, desc.unFirstIndex);
    else
        context.Draw(desc.unCount);

    // The next draw may have one of these as its target.
    context.SetShaderResources(gpu::EShaderStage::Pixel, 0, k_noTextures);
    if (desc.bVertexShaderResources)
        context.SetShaderResources(gpu::EShaderStage::Vertex, 0, k_noTextures);

    if (pchName)
        EndEvent();
}

void CD3D11VRRenderer::Dispatch(const DispatchDesc& desc, const char*) {
    if (!HasValidShaders(desc))
        return;

    using enum gpu::EShaderStage;
    gpu::IContext& context = GetCurrentContext();
    context.SetShader(Compute, m_shaders.computeShaders[desc.eComputeShader].Get());
    context.SetConstantBuffers(Compute, 0, GetNatives(desc.pConstantBuffers));
    BindTextures(context, Compute, desc);
    const auto uavs =
        GetNatives(desc.pUAVTextures, &D3D11VRRenderer::Texture::pUnorderedAccessView);
    // Takes the number of slots that k_noUAVs clears below, so pUAVTextures must have at least
    // that many.
    context.SetUnorderedAccessViews(0, std::span(uavs).first(gpu::k_unUnorderedAccessSlots));

    context.Dispatch(desc.unGroupsX, desc.unGroupsY, desc.unGroupsZ);

    // D3D11 does not let a texture be bound for reading and for writing at the same time, so
    // emptying both sets lets the next pass sample what this one wrote.
    context.SetShaderResources(Compute, 0, k_noTextures);
    context.SetUnorderedAccessViews(0, k_noUAVs);
}

void CD3D11VRRenderer::BeginEvent(const char* pchName) {
    // A null name is replaced, so that the event still opens and the matching EndEvent has one to
    // close.
    if (m_bAnnotations)
        GetCurrentContext().BeginEvent(pchName ? pchName : "null");
}

void CD3D11VRRenderer::EndEvent() {
    if (m_bAnnotations)
        GetCurrentContext().EndEvent();
}
