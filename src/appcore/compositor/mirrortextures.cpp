/*
 * Opens and releases the eyes' mirror textures, as views or as OpenGL names, and counts the
 * openings both in the shared state and in m_unMirrorTextureRefs, which holds this object's share.
 * Open counts once the texture has been opened, CountRelease takes that back, and DropCounts
 * removes what was left unreleased.
 */
#include "appcore/compositor/mirrortextures.h"

#include "vrcore/log.h"

using namespace vr;

ESceneMixerError CMirrorTextures::OpenView(EVREye eEye, void* pDevice, void** ppView) {
    return Open(eEye, [&](SharedTextureHandle_t ulTexture) {
        // A null output pointer counts as a failed opening, so nothing is counted for it.
        return ppView && m_textures.GetSharedTextureView(ulTexture, pDevice, ppView);
    });
}

void CMirrorTextures::ReleaseView(void* pView) {
    // The caller names only the view; the release reports which texture it belonged to, and
    // CountRelease finds the eye from that.
    SharedTextureHandle_t ulTexture = 0;
    if (m_textures.ReleaseSharedTextureView(pView, &ulTexture))
        CountRelease(ulTexture);
}

ESceneMixerError CMirrorTextures::OpenGL(EVREye eEye, uint32_t* punName, void** ppInterop) {
    return Open(eEye, [&](SharedTextureHandle_t ulTexture) {
        return punName && ppInterop &&
               m_textures.OpenSharedTextureGL(ulTexture, punName, ppInterop);
    });
}

bool CMirrorTextures::ReleaseGL(uint32_t unName, void* pInterop) {
    SharedTextureHandle_t ulTexture = 0;
    if (!m_textures.ReleaseSharedTextureGL(unName, pInterop, &ulTexture))
        return false;
    CountRelease(ulTexture);
    return true;
}

ESceneMixerError CMirrorTextures::Open(EVREye eEye,
                                       const std::function<bool(SharedTextureHandle_t)>& open) {
    if (eEye != Eye_Left && eEye != Eye_Right)
        return SceneMixerError_IndexOutOfRange;

    SharedTextureHandle_t ulTexture = 0;
    // The lock is held only to read the handle, not while the texture is being opened.
    if (const auto pState = m_state.Lock())
        ulTexture = pState->mirrorTextures[eEye];
    if (!ulTexture || !open(ulTexture))
        return SceneMixerError_InvalidTexture;

    const auto pState = m_state.Lock();
    ++pState->mirrorTextureOpenCounts[eEye];
    ++m_unMirrorTextureRefs[eEye];
    return SceneMixerError_None;
}

void CMirrorTextures::CountRelease(SharedTextureHandle_t ulTexture) {
    const auto pState = m_state.Lock();
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        if (!pState || pState->mirrorTextures[eEye] != ulTexture || !m_unMirrorTextureRefs[eEye])
            continue;
        --m_unMirrorTextureRefs[eEye];
        // Tested separately from this object's own count, as an unsigned count would wrap around
        // below zero.
        if (pState->mirrorTextureOpenCounts[eEye] > 0)
            --pState->mirrorTextureOpenCounts[eEye];
    }
}

void CMirrorTextures::DropCounts() {
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        uint32_t unLeftOpen = 0;
        if (const auto pState = m_state.Lock()) {
            // Emptying the share as it is read means that a second call takes nothing off.
            unLeftOpen = std::exchange(m_unMirrorTextureRefs[eEye], 0);
            uint32_t& unCount = pState->mirrorTextureOpenCounts[eEye];
            // Takes off no more than is there: 3 less 2 leaves 1, and 1 less 2 leaves 0.
            unCount -= std::min(unCount, unLeftOpen);
        }
        if (unLeftOpen)
            LogInfo("Failed to release mirror texture (%s)!\n",
                    eEye == Eye_Left ? "left" : "right");
    }
}
