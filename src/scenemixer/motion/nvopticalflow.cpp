/*
 * Estimates the motion between two textures on the GPU through a single optical-flow session held
 * in a static context. Init loads the library and opens the session, RegisterResource turns
 * textures into handles, and CalculateMotion takes those handles and writes vectors and costs into
 * other registered textures. Nothing is read back to the CPU here. Handles must be given back
 * before Shutdown, because UnregisterResource does nothing without a session.
 */
#include "scenemixer/motion/nvopticalflow.h"

#include "gpu/device.h"
#include "outside/nvopticalflow.h"
#include "outside/outsidelibrary.h"
#include "vrcore/tracing.h"

#include <optional>
#include <vector>

namespace NvOpticalFlow {
namespace {

struct OpticalFlowContext_t {
    NvOFFunctionTable_t table{};
    // Null while no session is open; the calls that use the session test it first.
    void* pSession = nullptr;
    std::optional<os::CLibrary> library; ///< Loaded while set.
    /// What the session answered to its two capability queries.
    std::vector<uint32_t> outputGridSizes;
    std::vector<uint32_t> hintGridSizes;
};

OpticalFlowContext_t& Context() {
    static OpticalFlowContext_t s_context;
    return s_context;
}

// Only 0 and 2 are special. 1 and any larger number give the medium level.
ENvOFPerformanceLevel PerformanceLevel(uint32_t unQuality) {
    switch (unQuality) {
    case 0:
        return NvOFPerformance_Fast;
    case 2:
        return NvOFPerformance_Slow;
    default:
        return NvOFPerformance_Medium;
    }
}

// Asks for the number of values, sizes the vector to it, then has it filled. A count of 0 is a
// success with an empty list and skips the second query.
bool QueryList(const OpticalFlowContext_t& context, uint32_t unCapability,
               std::vector<uint32_t>& values) {
    uint32_t unCount = 0;
    if (context.table.nvOFGetCapsCount(context.pSession, unCapability, &unCount) != NvOF_Success)
        return false;
    values.resize(unCount);
    return unCount == 0 || context.table.nvOFGetCaps(context.pSession, unCapability, values.data(),
                                                     unCount) == NvOF_Success;
}

} // namespace

// Once the library is loaded and bound, a later failure leaves it set, so Shutdown has to run
// before Init can be tried again.
bool NvOFD3D11::Init(gpu::IDevice& device, uint32_t unWidth, uint32_t unHeight,
                     uint32_t unQuality) {
    OpticalFlowContext_t& context = Context();
    if (context.library)
        return false;
    context.library = LoadSystemLibrary("nvofapi64.so");
    decltype(&NvOFAPICreateInstanceD3D11) pfnCreateInstance = nullptr;
    if (!context.library ||
        !context.library->Bind("NvOFAPICreateInstanceD3D11", pfnCreateInstance) ||
        pfnCreateInstance(k_unNvOFApiVersion, &context.table) != NvOF_Success) {
        // Unloaded again so that the check at the top does not refuse the next attempt.
        context.library.reset();
        return false;
    }
    if (context.table.nvCreateOpticalFlowD3D11(&device, &device.GetImmediateContext(),
                                               &context.pSession) != NvOF_Success) {
        context.pSession = nullptr;
        return false;
    }
    // An output grid of 4 means one vector for each 4×4 block, so 1824 × 2048 pixels need an
    // output texture of 456 × 512. Cost output is turned on here for the cost texture that
    // CalculateMotion can take.
    const NvOFInitParams_t params{.unWidth = unWidth,
                                  .unHeight = unHeight,
                                  .unOutputGridSize = 4,
                                  .unHintGridSize = 0,
                                  .eMode = NvOFMode_OpticalFlow,
                                  .ePerformanceLevel = PerformanceLevel(unQuality),
                                  .bEnableExternalHints = 0,
                                  .bEnableOutputCost = 1};
    // Stops at the first failure, so the lists are queried only from an initialized session.
    return context.table.nvOFInit(context.pSession, &params) == NvOF_Success &&
           QueryList(context, NvOFCaps_OutputGridSizes, context.outputGridSizes) &&
           QueryList(context, NvOFCaps_HintGridSizes, context.hintGridSizes);
}

// The handle belongs to the session and is what CalculateMotion expects in place of the texture.
// The caller keeps it and gives it to UnregisterResource.
void* NvOFD3D11::RegisterResource(gpu::ITexture& texture) {
    const OpticalFlowContext_t& context = Context();
    void* pResource = nullptr;
    if (!context.pSession || context.table.nvOFRegisterResourceD3D11(context.pSession, &texture,
                                                                     &pResource) != NvOF_Success)
        return nullptr;
    return pResource;
}

void NvOFD3D11::UnregisterResource(void* pResource) {
    const OpticalFlowContext_t& context = Context();
    if (context.pSession && pResource)
        context.table.nvOFUnregisterResourceD3D11(pResource);
}

// The pointers are handles from RegisterResource, not textures. The eye is used only for the
// trace.
void NvOFD3D11::CalculateMotion(uint32_t unEye, void* pReference, void* pInput, void* pOutput,
                                void* pCost) {
    const OpticalFlowContext_t& context = Context();
    if (!context.pSession || !pReference || !pInput || !pOutput)
        return;
    // Lives until the function returns, so the traced span covers nvOFExecute.
    const CEtwScope scope("NvOpticalFlow::NvOFD3D11::CalculateMotion", VR_SOURCE_LOCATION,
                          "index=%d", unEye);
    const NvOFExecuteInput_t input{.pInputFrame = pInput,
                                   .pReferenceFrame = pReference,
                                   .pExternalHints = nullptr,
                                   .bDisableTemporalHints = 0};
    const NvOFExecuteOutput_t output{.pOutputBuffer = pOutput, .pOutputCostBuffer = pCost};
    context.table.nvOFExecute(context.pSession, &input, &output);
}

// The session is destroyed while the library that holds its code is still loaded. Clearing the
// library lets Init run again, and clearing the lists keeps old answers from outliving their
// session.
void NvOFD3D11::Shutdown() {
    OpticalFlowContext_t& context = Context();
    if (context.pSession)
        context.table.nvOFDestroy(context.pSession);
    context.pSession = nullptr;
    context.library.reset();
    context.outputGridSizes.clear();
    context.hintGridSizes.clear();
}

} // namespace NvOpticalFlow
