#include "gpu/context.h"
#include "gpu/device.h"
#include "motionmatch/lumapicture.h"
#include "outside/nvopticalflow.h"
#include "vendorcontrol/vendorcontrol.h"

#include <algorithm>
#include <array>
#include <chrono>

// The optical-flow library's stand-in. Its estimation runs within the call, on the thread that
// owns the session's context, and the vectors reach the output through that context, so work
// recorded after the call sees them. A test makes the session refuse to open, or slower, through
// the vendor control block.

namespace {

constexpr uint32_t k_unFailingOpticalFlow = 1;
constexpr std::array<uint32_t, 3> k_outputGridSizes = {1, 2, 4};
constexpr std::array<uint32_t, 1> k_hintGridSizes = {8};

struct Session_t {
    gpu::IDevice& device;
    gpu::IContext& context;
    NvOFInitParams_t params;
    bool bInitialized = false;
    os::CEvent delay{os::EReset::Manual}; ///< Never set: what a slower engine waits on.
};

struct Resource_t {
    gpu::ITexture* pTexture; ///< Kept alive by the caller while registered.
    CLumaReader reader;
};

/// R16G16_SInt, or the typeless family that such textures may be made in.
bool IsTwoInt16(gpu::EFormat eFormat) {
    return eFormat == gpu::EFormat::R16G16_SInt || eFormat == gpu::EFormat::R16G16_Typeless;
}

std::optional<CVendorControl> Control() {
    return CVendorControl::Open();
}

NV_OF_STATUS CreateSession(gpu::IDevice* pDevice, gpu::IContext* pContext, void** ppSession) {
    if (!pDevice || !pContext || !ppSession)
        return NvOF_InvalidParameter;
    const std::optional<CVendorControl> control = Control();
    if (control && ((*control)->unFailingEngines & k_unFailingOpticalFlow))
        return NvOF_NotAvailable;
    *ppSession = new Session_t{.device = *pDevice, .context = *pContext};
    return NvOF_Success;
}

NV_OF_STATUS Init(void* pSession, const NvOFInitParams_t* pParams) {
    auto* pOpticalFlow = static_cast<Session_t*>(pSession);
    if (!pOpticalFlow || !pParams || pOpticalFlow->bInitialized || pParams->unWidth == 0 ||
        pParams->unHeight == 0 || pParams->eMode != NvOFMode_OpticalFlow ||
        std::find(k_outputGridSizes.begin(), k_outputGridSizes.end(), pParams->unOutputGridSize) ==
            k_outputGridSizes.end())
        return NvOF_InvalidParameter;
    pOpticalFlow->params = *pParams;
    pOpticalFlow->bInitialized = true;
    return NvOF_Success;
}

std::span<const uint32_t> Capability(uint32_t unCapability) {
    if (unCapability == NvOFCaps_OutputGridSizes)
        return k_outputGridSizes;
    if (unCapability == NvOFCaps_HintGridSizes)
        return k_hintGridSizes;
    return {};
}

NV_OF_STATUS GetCapsCount(void* pSession, uint32_t unCapability, uint32_t* punCount) {
    if (!pSession || !punCount || Capability(unCapability).empty())
        return NvOF_InvalidParameter;
    *punCount = static_cast<uint32_t>(Capability(unCapability).size());
    return NvOF_Success;
}

NV_OF_STATUS GetCaps(void* pSession, uint32_t unCapability, uint32_t* pValues, uint32_t unCount) {
    const std::span<const uint32_t> values = Capability(unCapability);
    if (!pSession || !pValues || values.empty() || unCount > values.size())
        return NvOF_InvalidParameter;
    std::copy_n(values.begin(), unCount, pValues);
    return NvOF_Success;
}

NV_OF_STATUS Register(void* pSession, gpu::ITexture* pTexture, void** ppResource) {
    if (!pSession || !pTexture || !ppResource)
        return NvOF_InvalidParameter;
    *ppResource = new Resource_t{pTexture};
    return NvOF_Success;
}

NV_OF_STATUS Unregister(void* pResource) {
    if (!pResource)
        return NvOF_InvalidParameter;
    delete static_cast<Resource_t*>(pResource);
    return NvOF_Success;
}

/// Writes R16G16_SInt texels into the texture through a staging copy on the context.
bool Upload(Session_t& session, gpu::ITexture& texture,
            const std::vector<std::array<int16_t, 2>>& texels, uint32_t unColumns) {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    const gpu::CRef<gpu::ITexture> pStaging =
        session.device.CreateTexture({.unWidth = desc.unWidth,
                                      .unHeight = desc.unHeight,
                                      .eFormat = desc.eFormat,
                                      .eUsage = gpu::EUsage::Staging,
                                      .unCpuAccessFlags = gpu::CpuAccess_Write});
    gpu::Mapped_t mapped;
    if (!pStaging ||
        session.context.Map(*pStaging, 0, gpu::EMapType::Write, mapped) != gpu::EResult::Ok)
        return false;
    auto* pRows = static_cast<uint8_t*>(mapped.pData);
    for (uint32_t y = 0; y < desc.unHeight; ++y)
        std::copy_n(texels.begin() + static_cast<ptrdiff_t>(y) * unColumns, desc.unWidth,
                    reinterpret_cast<std::array<int16_t, 2>*>(pRows + y * mapped.unRowPitch));
    session.context.Unmap(*pStaging, 0);
    session.context.CopyResource(texture, *pStaging);
    return true;
}

NV_OF_STATUS Execute(void* pSession, const NvOFExecuteInput_t* pInput,
                     const NvOFExecuteOutput_t* pOutput) {
    auto* pOpticalFlow = static_cast<Session_t*>(pSession);
    if (!pOpticalFlow || !pOpticalFlow->bInitialized || !pInput || !pOutput ||
        !pInput->pInputFrame || !pInput->pReferenceFrame || !pOutput->pOutputBuffer)
        return NvOF_InvalidParameter;
    const NvOFInitParams_t& params = pOpticalFlow->params;
    const uint32_t unColumns =
        (params.unWidth + params.unOutputGridSize - 1) / params.unOutputGridSize;
    const uint32_t unRows =
        (params.unHeight + params.unOutputGridSize - 1) / params.unOutputGridSize;
    gpu::ITexture& output = *static_cast<Resource_t*>(pOutput->pOutputBuffer)->pTexture;
    gpu::ITexture* pCost = pOutput->pOutputCostBuffer
                               ? static_cast<Resource_t*>(pOutput->pOutputCostBuffer)->pTexture
                               : nullptr;
    for (gpu::ITexture* pTexture : {&output, pCost})
        if (pTexture &&
            (!IsTwoInt16(pTexture->GetDesc().eFormat) || pTexture->GetDesc().unWidth > unColumns ||
             pTexture->GetDesc().unHeight > unRows))
            return NvOF_InvalidParameter;

    const auto read = [](void* pResource) {
        auto* pRegistered = static_cast<Resource_t*>(pResource);
        return pRegistered->reader.Read(*pRegistered->pTexture);
    };
    const std::optional<LumaPicture_t> input = read(pInput->pInputFrame);
    const std::optional<LumaPicture_t> reference = read(pInput->pReferenceFrame);
    if (!input || !reference || input->unWidth != params.unWidth ||
        input->unHeight != params.unHeight || reference->unWidth != params.unWidth ||
        reference->unHeight != params.unHeight)
        return NvOF_InvalidParameter;
    const std::vector<BlockVector_t> blocks =
        MatchBlocks(reference->View(), input->View(),
                    {.unBlockSize = params.unOutputGridSize, .unSearchRange = 32});
    if (const std::optional<CVendorControl> control = Control();
        control && (*control)->unEstimationDelayMs != 0)
        pOpticalFlow->delay.Wait(std::chrono::milliseconds((*control)->unEstimationDelayMs));

    // Quarter pixels to the library's 1/32.
    std::vector<std::array<int16_t, 2>> vectors(blocks.size()), costs(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        vectors[i] = {static_cast<int16_t>(blocks[i].x * 8), static_cast<int16_t>(blocks[i].y * 8)};
        costs[i] = {static_cast<int16_t>(blocks[i].unCost), 0};
    }
    if (!Upload(*pOpticalFlow, output, vectors, unColumns) ||
        (pCost && !Upload(*pOpticalFlow, *pCost, costs, unColumns)))
        return NvOF_Generic;
    return NvOF_Success;
}

NV_OF_STATUS Destroy(void* pSession) {
    if (!pSession)
        return NvOF_InvalidParameter;
    delete static_cast<Session_t*>(pSession);
    return NvOF_Success;
}

} // namespace

extern "C" NV_OF_STATUS NvOFAPICreateInstanceD3D11(uint32_t unApiVersion,
                                                   NvOFFunctionTable_t* pTable) {
    if (!pTable)
        return NvOF_InvalidParameter;
    if (unApiVersion != k_unNvOFApiVersion)
        return NvOF_Unsupported;
    *pTable = NvOFFunctionTable_t{.nvCreateOpticalFlowD3D11 = CreateSession,
                                  .nvOFInit = Init,
                                  .nvOFGetCapsCount = GetCapsCount,
                                  .nvOFGetCaps = GetCaps,
                                  .nvOFRegisterResourceD3D11 = Register,
                                  .nvOFUnregisterResourceD3D11 = Unregister,
                                  .nvOFExecute = Execute,
                                  .nvOFDestroy = Destroy};
    return NvOF_Success;
}
