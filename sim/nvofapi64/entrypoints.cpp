#include "nvofapi64/flowsession.h"
#include "vendorcontrol/vendorcontrol.h"

#include <algorithm>
#include <array>

// The optical-flow library's stand-in: a session is a CFlowSession. A test makes the session refuse
// to open, or slower, through the vendor control block.

namespace {

constexpr uint32_t k_unFailingOpticalFlow = 1;
constexpr std::array<uint32_t, 1> k_hintGridSizes = {8};

NV_OF_STATUS CreateSession(gpu::IDevice* pDevice, gpu::IContext* pContext, void** ppSession) {
    if (!pDevice || !pContext || !ppSession)
        return NvOF_InvalidParameter;
    const std::optional<CVendorControl> control = CVendorControl::Open();
    if (control && ((*control)->unFailingEngines & k_unFailingOpticalFlow))
        return NvOF_NotAvailable;
    *ppSession = new CFlowSession(*pDevice, *pContext);
    return NvOF_Success;
}

NV_OF_STATUS Init(void* pSession, const NvOFInitParams_t* pParams) {
    auto* pOpticalFlow = static_cast<CFlowSession*>(pSession);
    if (!pOpticalFlow || !pParams)
        return NvOF_InvalidParameter;
    return pOpticalFlow->Init(*pParams);
}

std::span<const uint32_t> Capability(uint32_t unCapability) {
    if (unCapability == NvOFCaps_OutputGridSizes)
        return k_flowOutputGridSizes;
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
    *ppResource = new FlowResource_t{pTexture};
    return NvOF_Success;
}

NV_OF_STATUS Unregister(void* pResource) {
    if (!pResource)
        return NvOF_InvalidParameter;
    delete static_cast<FlowResource_t*>(pResource);
    return NvOF_Success;
}

NV_OF_STATUS Execute(void* pSession, const NvOFExecuteInput_t* pInput,
                     const NvOFExecuteOutput_t* pOutput) {
    auto* pOpticalFlow = static_cast<CFlowSession*>(pSession);
    if (!pOpticalFlow || !pInput || !pOutput)
        return NvOF_InvalidParameter;
    return pOpticalFlow->Execute(*pInput, *pOutput);
}

NV_OF_STATUS Destroy(void* pSession) {
    if (!pSession)
        return NvOF_InvalidParameter;
    delete static_cast<CFlowSession*>(pSession);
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
