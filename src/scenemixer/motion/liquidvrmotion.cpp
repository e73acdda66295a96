/*
 * Runs motion estimation for both eyes on one process-wide state, created by OpenMotionEstimation
 * and taken down by CloseMotionEstimation. The caller fills input surfaces, submits eye 0 and then
 * eye 1 with ComputeMotion, waits for an eye's done event and copies its vectors out with
 * ReadMotionVectors. A submission clears the eye's done event, and eye 1's also wakes the
 * estimation thread, which collects both eyes and sets the events again. The outputs are shared
 * with that thread and guarded by its critical section.
 */
#include "scenemixer/motion/liquidvrmotion.h"

#include "gpu/device.h"
#include "scenemixer/motion/motionestimationthread.h"
#include "vrcommon/displays/liquidvrdll.h"
#include "vrcommon/displays/liquidvrinterop.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <cstring>
#include <memory>
#include <vector>

namespace LiquidVR {
namespace {

constexpr uint32_t k_unMaxSurfaces = 16;
constexpr uint32_t k_unLumaViewFormat = 62;
constexpr uint32_t k_unChromaViewFormat = 50;

struct MotionState_t {
    IALVRDevice* pDevice = nullptr;
    IALVRMotionEstimator* pEstimator = nullptr;
    IALVRComputeContext* pComputeContext = nullptr;
    ALVRMotionEstimatorDesc_t desc{};
    // The surfaces and the block counts are derived from this rounded size, not from the size that
    // was asked for.
    uint32_t unWidth = 0; ///< Rounded down to 16.
    uint32_t unHeight = 0;
    std::vector<MotionSurface_t> surfaces;
    std::array<MotionOutput_t, 2> outputs;
    // The thread refers to the estimator and the outputs above, so it has to end before they go.
    // Being the last member, it is also the first to be destroyed.
    std::unique_ptr<CMotionEstimationThread> pThread;
};

MotionState_t& State() {
    static MotionState_t s_state;
    return s_state;
}

// Nulls the caller's pointer, so releasing the same object a second time does nothing.
template <typename Object>
void ReleaseObject(Object*& pObject) {
    if (pObject)
        pObject->Release();
    pObject = nullptr;
}

bool EnsureOutput(MotionState_t& state, MotionOutput_t& output) {
    if (output.pBuffer)
        return true;
    // 32 bytes per block, for four vectors of 8 bytes. At 1920×1088 with 16×16 blocks that is 120
    // × 68 × 32 = 261120 bytes.
    const uint32_t unSize = (state.unWidth / state.desc.unBlockWidth) *
                            (state.unHeight / state.desc.unBlockHeight) * 32;
    if (const ALVR_RESULT nResult = state.pComputeContext->CreateBuffer(unSize, &output.pBuffer)) {
        LogInfo("Error: LiquidVR MotionEstimation output buffer creation failed (%d)\n", nResult);
        // Left null, so that the next submission tries to create the buffer again.
        output.pBuffer = nullptr;
        return false;
    }
    return true;
}

} // namespace

bool OpenMotionEstimation(gpu::IDevice& device, uint32_t unWidth, uint32_t unHeight) {
    LiquidVRDll& dll = LiquidVRDll::Get();
    if (!dll.Load() || !dll.GetDisplayManager())
        return false;
    MotionState_t& state = State();
    // A later call ignores its device and size: the estimator has to be closed before it can be
    // opened with others.
    if (state.pEstimator)
        return state.pComputeContext != nullptr;

    IALVRFactory& factory = *dll.GetFactory();
    if (!LiquidVR_CreateDeviceExD3D11(&device, &state.pDevice))
        return false;
    ALVR_RESULT nResult =
        factory.CreateMotionEstimator(state.pDevice, unWidth, unHeight, &state.pEstimator);
    // The description supplies the size limits checked below and the block size that the output
    // layout is computed from.
    if (nResult == ALVR_OK)
        nResult = state.pEstimator->GetDesc(&state.desc);
    if (nResult != ALVR_OK) {
        LogInfo("Error: LiquidVR MotionEstimator GetDesc failed (%d)\n", nResult);
        ReleaseObject(state.pEstimator);
        return false;
    }
    // The estimator takes only sizes below its maximum.
    if (unWidth >= state.desc.unMaxWidth || unHeight >= state.desc.unMaxHeight) {
        LogInfo("Error: Requested resolution not supported by LiquidVR MotionEstimator. "
                "Requested=%dx%d Max=%dx%d\n",
                unWidth, unHeight, state.desc.unMaxWidth, state.desc.unMaxHeight);
        ReleaseObject(state.pEstimator);
        return false;
    }
    if (const ALVR_RESULT nOpen = state.pEstimator->Open()) {
        LogInfo("Error: LiquidVR MotionEstimator Open failed (%d)\n", nOpen);
        ReleaseObject(state.pEstimator);
        return false;
    }
    // Clears the low four bits: 1080 becomes 1072, and 1920 stays as it is.
    state.unWidth = unWidth & ~15u;
    state.unHeight = unHeight & ~15u;
    // A failure here keeps the estimator, so later calls answer false at the top until
    // CloseMotionEstimation has run.
    if (const ALVR_RESULT nCompute =
            factory.CreateComputeContext(state.pDevice, &state.pComputeContext)) {
        LogInfo("Error: LiquidVR CreateComputeContext failed (%d)\n", nCompute);
        state.pComputeContext = nullptr;
        return false;
    }
    // Made last: the other functions take an existing thread as the sign that the estimator and
    // the compute context are there.
    state.pThread = std::make_unique<CMotionEstimationThread>(*state.pEstimator, state.outputs);
    state.pThread->Start();
    return true;
}

bool GetMotionInputSurface(uint32_t unIndex, MotionSurface_t& surface) {
    MotionState_t& state = State();
    if (unIndex >= k_unMaxSurfaces || !state.pComputeContext)
        return false;
    // Fills the list up to the index without gaps: asking for surface 3 first makes 0 to 3. A
    // surface is added only once its parent and both views exist, and a failure releases the parts
    // made so far, so the next call can resume at the same index.
    while (state.surfaces.size() <= unIndex) {
        MotionSurface_t made;
        if (const ALVR_RESULT nResult = state.pComputeContext->CreateNV12Surface(
                state.unWidth, state.unHeight, &made.pParent)) {
            LogInfo("Error: LiquidVR failed to create motion vector input Parent surface (%d)\n",
                    nResult);
            return false;
        }
        if (const ALVR_RESULT nResult = state.pComputeContext->CreateSurfaceView(
                made.pParent, k_unLumaViewFormat, &made.pLuma)) {
            LogInfo("Error: LiquidVR failed to create motion vector input Y surface (%d)\n",
                    nResult);
            made.pParent->Release();
            return false;
        }
        if (const ALVR_RESULT nResult = state.pComputeContext->CreateSurfaceView(
                made.pParent, k_unChromaViewFormat, &made.pChroma)) {
            LogInfo("Error: LiquidVR failed to create motion vector input UV surface (%d)\n",
                    nResult);
            made.pLuma->Release();
            made.pParent->Release();
            return false;
        }
        state.surfaces.push_back(made);
    }
    // The caller gets the bare pointers without a reference of its own; they hold until
    // CloseMotionEstimation.
    surface = state.surfaces[unIndex];
    return true;
}

bool GetSurfaceSharedHandle(IALVRSurface* pSurface, gpu::SharedHandle_t& hShared) {
    void* pResource = nullptr;
    if (!pSurface)
        return false;
    if (const ALVR_RESULT nResult =
            pSurface->GetApiResource(ALVRResource_D3D11Texture, &pResource)) {
        LogInfo("Error: LiquidVR ALVRSurface::GetApiResource failed (%d)\n", nResult);
        return false;
    }
    hShared = static_cast<gpu::ITexture*>(pResource)->GetSharedHandle();
    return hShared != 0;
}

bool ComputeMotion(uint32_t unEye, const MotionSurface_t& reference, const MotionSurface_t& input) {
    MotionState_t& state = State();
    // Until its done event is set, the thread may still be collecting the eye's previous query,
    // and its output must not be submitted over.
    if (unEye > 1 || !state.pThread || !state.pThread->DoneEvent(unEye).Check())
        return false;
    const std::scoped_lock lock(state.pThread->CriticalSection());
    // Each eye overwrites the time, so the pair is timed from eye 1's submission.
    state.pThread->RecordSubmitTime(GetSecondsSinceStart());
    MotionOutput_t& output = state.outputs[unEye];
    if (!EnsureOutput(state, output))
        return false;
    ReleaseObject(output.pQuery);
    // The newer image goes before the reference, the reverse of this function's own parameters.
    // Only the luma views are used.
    const ALVR_RESULT nResult = state.pEstimator->SubmitCompute(
        state.pComputeContext, input.pLuma, reference.pLuma, output.pBuffer, &output.pQuery);
    // Means submitted, not finished; the thread clears it again if the query fails.
    output.bValid = nResult == ALVR_OK;
    if (nResult != ALVR_OK) {
        LogInfo("Error: LiquidVR failed to compute motion (%d)\n", nResult);
        output.pQuery = nullptr;
        return false;
    }
    // Reset only after a successful submission, so a failed one leaves the eye free to be tried
    // again. It must come before the wake: otherwise the thread could set the event first, and
    // this reset would then block the eye for good.
    state.pThread->DoneEvent(unEye).Reset();
    // Eye 0's event stays unset until this wake, so an eye 0 submitted alone is never reported
    // done.
    if (unEye == 1)
        state.pThread->Wake();
    return true;
}

bool IsMotionIdle() {
    const MotionState_t& state = State();
    return state.pThread && state.pThread->DoneEvent(0).Check() &&
           state.pThread->DoneEvent(1).Check();
}

bool WaitForMotion(uint32_t unEye, uint32_t unMilliseconds) {
    MotionState_t& state = State();
    // Without a thread there is nothing to wait for, which counts as done.
    if (!state.pThread)
        return true;
    if (unEye > 1)
        return false;
    return state.pThread->DoneEvent(unEye).Wait(unMilliseconds);
}

// Does not wait for the estimation, so the caller waits for the eye with WaitForMotion first.
// Calling with a grid of 0×0 is a way to learn the size to allocate.
bool ReadMotionVectors(uint32_t unEye, void* pData, uint32_t unRowPitch, uint32_t& unGridWidth,
                       uint32_t& unGridHeight, float& flScale) {
    MotionState_t& state = State();
    if (unEye > 1 || !state.pThread)
        return false;
    const std::scoped_lock lock(state.pThread->CriticalSection());
    MotionOutput_t& output = state.outputs[unEye];
    if (!output.pBuffer || !output.bValid)
        return false;
    // Each block holds 2×2 vectors, hence the doubling: 120 blocks across make a grid 240 wide.
    const uint32_t unColumns = state.unWidth / state.desc.unBlockWidth;
    const uint32_t unRows = state.unHeight / state.desc.unBlockHeight;
    if (unGridWidth != 2 * unColumns || unGridHeight != 2 * unRows) {
        unGridWidth = 2 * unColumns;
        unGridHeight = 2 * unRows;
        return false;
    }
    // Vectors count quarter pixels: 8 units are 2 pixels.
    flScale = 0.25f;
    // A texel is four 16-bit integers, so a row of 240 needs at least 1920 bytes.
    if (unRowPitch < 8 * unGridWidth)
        return false;

    void* pMapped = nullptr;
    EtwWriteString("Motion lock begin");
    const ALVR_RESULT nMap = output.pBuffer->Map(&pMapped);
    EtwWriteString("Motion lock end");
    if (nMap != ALVR_OK) {
        LogInfo("Error: LiquidVR failed to map motion vector output (%d)\n", nMap);
        return false;
    }
    const auto* pBlocks = static_cast<const uint8_t*>(pMapped);
    auto* pRows = static_cast<uint8_t*>(pData);
    // Reorders from block order to plain rows. With 120 columns, x = 5 and y = 3 fall in block 1 ×
    // 120 + 2 = 122, at byte 3904; the odd row adds 16 and the odd column 8, giving 3928.
    for (uint32_t y = 0; y < unGridHeight; ++y)
        for (uint32_t x = 0; x < unGridWidth; ++x) {
            // Each block: two 16-byte rows of two vectors.
            const uint8_t* pVector =
                pBlocks + ((y / 2) * unColumns + x / 2) * 32 + (y % 2) * 16 + (x % 2) * 8;
            // Only x and y are taken from the 8 bytes; the rest of the texel stays 0.
            int16_t texel[4] = {};
            std::memcpy(texel, pVector, 2 * sizeof(int16_t));
            std::memcpy(pRows + static_cast<size_t>(y) * unRowPitch + x * 8, texel, sizeof(texel));
        }
    EtwWriteString("Motion unlock begin");
    const ALVR_RESULT nUnmap = output.pBuffer->Unmap();
    EtwWriteString("Motion unlock end");
    if (nUnmap != ALVR_OK) {
        LogInfo("Error: LiquidVR failed to unmap motion vector output (%d)\n", nUnmap);
        return false;
    }
    return true;
}

float GetMotionEstimationTime() {
    MotionState_t& state = State();
    return state.pThread ? state.pThread->GetAverageDuration() : 0.0f;
}

void CloseMotionEstimation() {
    LiquidVRDll& dll = LiquidVRDll::Get();
    if (!dll.Load() || !dll.GetDisplayManager())
        return;
    // No lock is taken here, as the only other user of the outputs is the thread, and its reset
    // below joins it first.
    MotionState_t& state = State();
    // Closing the estimator ends an estimation on its way, which the thread may be waiting for.
    if (state.pEstimator)
        state.pEstimator->Close();
    state.pThread.reset();
    for (MotionOutput_t& output : state.outputs) {
        ReleaseObject(output.pQuery);
        ReleaseObject(output.pBuffer);
        output.bValid = false;
    }
    // The views go before the parent surface they were made from, and the context and device that
    // made everything go last.
    for (MotionSurface_t& surface : state.surfaces) {
        ReleaseObject(surface.pChroma);
        ReleaseObject(surface.pLuma);
        ReleaseObject(surface.pParent);
    }
    state.surfaces.clear();
    ReleaseObject(state.pEstimator);
    ReleaseObject(state.pComputeContext);
    ReleaseObject(state.pDevice);
}

} // namespace LiquidVR
