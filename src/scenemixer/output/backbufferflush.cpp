/*
 * Holds the CPU back until the GPU has reached a given point, using a small copy and an event
 * query. For each frame the order is CopyTexel, IssueQuery, Wait, and Init must have succeeded
 * before, since the others use its objects unchecked.
 */
#include "scenemixer/output/backbufferflush.h"

#include "scenemixer/output/keyedmutex.h"
#include "scenemixer/passes/initfailure.h"
#include "vrcore/tracing.h"

vr::EVRInitError CBackBufferFlush::Init(gpu::IDevice& device) {
    // The copy needs only one texel, so the size need not match the back buffer's.
    m_pFlushTexture = device.CreateTexture({.unWidth = 32,
                                            .unHeight = 32,
                                            .eFormat = gpu::EFormat::R8G8B8A8_Typeless,
                                            .eUsage = gpu::EUsage::Staging,
                                            .unCpuAccessFlags = gpu::CpuAccess_Read});
    m_pFlushQuery = device.CreateQuery(gpu::EQueryType::Event);
    if (!m_pFlushTexture || !m_pFlushQuery) {
        return FailInit(vr::VRInitError_Compositor_CreateFlushTexture,
                        "Failed to create flush texture!\n");
    }
    return vr::VRInitError_None;
}

void CBackBufferFlush::CopyTexel(gpu::IContext& context, gpu::ITexture& backBuffer) {
    CopyFirstTexel(context, *m_pFlushTexture, backBuffer);
}

void CBackBufferFlush::IssueQuery(gpu::IContext& context) {
    EtwWriteString("[Compositor] Inject Clear Query");
    context.IssueQuery(*m_pFlushQuery);
}

void CBackBufferFlush::Wait() {
    // Bounds the wait if the GPU hangs. The result is not looked at, so the caller cannot tell a
    // timeout from completion.
    constexpr std::chrono::seconds k_timeout{1};
    m_pFlushQuery->GetDevice().GetImmediateContext().GetQueryData(*m_pFlushQuery, nullptr,
                                                                  k_timeout);
}
