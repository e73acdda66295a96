/*
 * Passes the system's direct-mode calls on to m_direct, adding a lock around texture set changes,
 * stored eye descriptions and hooks around the frame wait. Init has to succeed with a session in
 * place before layers are submitted, because SubmitLayer hands on the eye descriptions that Init
 * read. Calls that make or destroy texture sets run under m_setsMutex, while the frame calls take
 * no lock here.
 */
#include "drivers/halden/oculusdirectmode.h"

#include "drivers/halden/ovrruntime.h"

COculusDirectMode::COculusDirectMode(COculusState& state, vr::ITrackHubDriverHost* pHost,
                                     FrameHooks_t hooks)
    : m_state(state), m_direct(state, pHost), m_hooks(std::move(hooks)) {}

bool COculusDirectMode::Init() {
    const LibOvrApi_t* pApi = OvrApi();
    if (!pApi)
        return false;
    {
        // The session use ends with this block, before m_direct starts its own setup.
        const COculusState::CSessionUse session = m_state.UseSession();
        if (!session)
            return false;
        const OvrHmdDesc_t desc = m_state.GetHmdDesc();
        for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye)
            m_eyeRenderDescs[nEye] =
                pApi->ovr_GetRenderDesc2(session.Get(), nEye, desc.defaultEyeFov[nEye]);
    }
    return m_direct.Init();
}

void COculusDirectMode::DestroyAllSwapTextureSetsOfAllProcesses() {
    const std::lock_guard lock(m_setsMutex);
    m_direct.DestroyAllSwapTextureSetsOfAllProcesses();
}

void COculusDirectMode::CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t* pDesc,
                                             vr::SwapTextureSet_t* pSet) {
    if (!pSet)
        return;
    *pSet = {};
    // The set is cleared before this test, so a null description gives the caller an empty set and
    // not leftover contents.
    if (!pDesc)
        return;
    const std::lock_guard lock(m_setsMutex);
    *pSet = m_direct.CreateSwapTextureSet(unPid, *pDesc);
}

void COculusDirectMode::DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) {
    const std::lock_guard lock(m_setsMutex);
    m_direct.DestroySwapTextureSet(ulTexture);
}

void COculusDirectMode::DestroyAllSwapTextureSets(uint32_t unPid) {
    const std::lock_guard lock(m_setsMutex);
    m_direct.DestroyAllSwapTextureSets(unPid);
}

void COculusDirectMode::GetNextSwapTextureSetIndex(
    const vr::SharedTextureHandle_t (&rulTextures)[2], uint32_t (&runIndices)[2]) {
    const std::array<uint32_t, 2> indices = m_direct.GetNextSwapTextureSetIndex(rulTextures);
    runIndices[0] = indices[0];
    runIndices[1] = indices[1];
}

void COculusDirectMode::SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2]) {
    m_direct.SubmitLayer(eyes, m_eyeRenderDescs);
}

void COculusDirectMode::Present(vr::SharedTextureHandle_t ulSyncTexture) {
    m_direct.Present(ulSyncTexture);
}

void COculusDirectMode::PostPresent(const vr::DriverDirectThrottling_t* pThrottling) {
    // Calling an empty std::function throws, so each hook is tested first. The throttling goes out
    // before PostPresent blocks, not a frame later.
    if (m_hooks.beforeWait)
        m_hooks.beforeWait(pThrottling);
    m_direct.PostPresent();
    if (m_hooks.afterWait)
        m_hooks.afterWait();
}

void COculusDirectMode::GetFrameTiming(vr::DriverDirectFrameTiming_t* pTiming) {
    m_direct.GetFrameTiming(pTiming);
}
