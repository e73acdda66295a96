/*
 * Runs a loop that takes the mirror from the compositor, fits it into the view and presents it
 * with the overlay image on top. The setters leave sizes, rectangle and opacity in members under
 * m_mutex, and the next pass of run() reads them in RenderFrame; the system state is atomic and
 * bypasses the lock. A pass can present only once InitRenderer has succeeded and SetPaused(false)
 * was called. The acquired view lives in m_overlayView from one frame to the next, until a pause,
 * an unsupported texture or the destructor releases it.
 */
#include "statuspanel/diagnostics/headsetview/headsetviewrenderthread.h"

#include "statuspanel/diagnostics/headsetview/headsetviewgeometry.h"
#include "tandril/headsetview.h"
#include "tandril/tandril_api.h"
#include "vrcommon/d3drenderer/d3drenderer.h"
#include "vrcore/log.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

constexpr char k_szMirrorOverlayKey[] = "system.HeadsetView";
constexpr unsigned long k_ulPausedRecheckMs = 1000;
constexpr unsigned long k_ulAfterPresentMs = 14;
// Slept after a presented frame, which caps the rate at about 71 frames per second (1000 / 14); a
// pass without a picture is retried about ten times per second.
constexpr unsigned long k_ulAfterNothingMs = 100;
constexpr unsigned long k_ulStopPatienceMs = 5000;

// Shared by all instances, so the message appears once per process and not once per pass.
std::once_flag s_displayModeLogged;

} // namespace

CQHeadsetViewRenderThread::CQHeadsetViewRenderThread(QObject* pParent, uint64_t ulWindow)
    : QThread(pParent), m_pRenderer(CreateD3DRenderer()), m_ulWindow(ulWindow) {
    // The mirror is a finished picture: drawn as it is, without blending.
    m_pRenderer->SetOpaque(true);
}

CQHeadsetViewRenderThread::~CQHeadsetViewRenderThread() {
    {
        // The flag changes under the lock, so the loop cannot miss the wake between testing
        // m_bStop and starting to wait.
        const QMutexLocker lock(&m_mutex);
        m_bStop = true;
        m_wake.wakeAll();
    }
    // Going on would destroy the mutex and the renderer under a thread that still uses them, so
    // the process ends here, without running destructors.
    if (!wait(QDeadlineTimer(k_ulStopPatienceMs)))
        std::_Exit(-1);
    // The view was acquired with the renderer's device, so it goes back before Shutdown. The
    // thread has ended, so no lock is needed.
    ReleaseOverlayView();
    m_pRenderer->Shutdown();
}

bool CQHeadsetViewRenderThread::InitRenderer() {
    if (!vr::VRSystem())
        return false;
    const QMutexLocker lock(&m_mutex);
    // Repeated calls are harmless: an initialized renderer is left as it is. Init takes the size
    // last stored by UpdateViewSize, 0 × 0 if there was none.
    if (!m_pRenderer->IsInitialized()) {
        if (!m_pRenderer->Init(m_nViewWidth, m_nViewHeight, m_ulWindow))
            return false;
        m_pRenderer->Clear(0, 0, 0, 0);
    }
    return true;
}

void CQHeadsetViewRenderThread::UpdateViewSize(int32_t nWidth, int32_t nHeight) {
    {
        const QMutexLocker lock(&m_mutex);
        m_nViewWidth = nWidth;
        m_nViewHeight = nHeight;
        m_pRenderer->Resize(nWidth, nHeight);
    }
    // The compositor is asked outside the lock, so these calls do not hold up a frame.
    vr::IVRHeadsetView* pHeadsetView = vr::VRHeadsetView();
    if (!pHeadsetView)
        return;
    const MirrorSize_t size =
        ComputeRequestedMirrorSize(nWidth, nHeight, pHeadsetView->GetHeadsetViewCropped(),
                                   pHeadsetView->GetHeadsetViewAspectRatio());
    // An empty widget yields size 0, and the mirror size requested earlier then stays in force.
    if (size.unWidth != 0)
        pHeadsetView->SetHeadsetViewSize(size.unWidth, size.unHeight);
}

void CQHeadsetViewRenderThread::SetOverlayRect(int32_t nX, int32_t nY, int32_t nWidth,
                                               int32_t nHeight) {
    const QMutexLocker lock(&m_mutex);
    // Stored as inclusive edges: x 10 and width 100 give left 10 and right 109, and RenderFrame
    // gets the width back as 109 - 10 + 1 = 100. The initial right edge of -1 gives width 0.
    m_overlayRect = {nX, nY, nX + nWidth - 1, nY + nHeight - 1};
}

void CQHeadsetViewRenderThread::SetOverlayOpacity(float flOpacity) {
    const QMutexLocker lock(&m_mutex);
    m_flOpacity = std::clamp(flOpacity, 0.0f, 1.0f);
}

void CQHeadsetViewRenderThread::SetOverlayImage(uint32_t unWidth, uint32_t unHeight,
                                                const void* pPixels) {
    const QMutexLocker lock(&m_mutex);
    // An image that arrives before the renderer is initialized is dropped, not kept, so it has to
    // be set again afterwards.
    if (m_pRenderer->IsInitialized())
        m_pRenderer->SetOverlayImage(unWidth, unHeight, pPixels);
}

void CQHeadsetViewRenderThread::SetPaused(bool bPaused) {
    // Waits for a frame in progress, so on return from a pause no pass is using the view.
    const QMutexLocker lock(&m_mutex);
    if (bPaused) {
        ReleaseOverlayView();
        // The mirror's textures may be gone by the next show; nothing keeps them open meanwhile.
        m_pRenderer->ClearTextureCache();
    }
    m_bPaused = bPaused;
    m_wake.wakeAll();
}

size_t CQHeadsetViewRenderThread::GetCachedViewCount() {
    const QMutexLocker lock(&m_mutex);
    const auto* pRenderer = dynamic_cast<const CD3DRenderer*>(m_pRenderer.get());
    return pRenderer ? pRenderer->GetCachedViewCount() : 0;
}

void CQHeadsetViewRenderThread::ReleaseOverlayView() {
    vr::IVROverlayView* pOverlayView = vr::VROverlayView();
    if (pOverlayView && m_overlayView.texture.pHandle)
        pOverlayView->ReleaseOverlayView(&m_overlayView);
}

void CQHeadsetViewRenderThread::run() {
    for (;;) {
        QMutexLocker lock(&m_mutex);
        // A single wait without an inner loop is enough: after a wake or the timeout both flags
        // are tested again, and a thread that is still paused comes back here.
        if (m_bPaused && !m_bStop)
            m_wake.wait(&m_mutex, k_ulPausedRecheckMs);
        if (m_bStop)
            return;
        if (m_bPaused)
            continue;
        const bool bPresented = RenderFrame();
        // Unlocked before the sleep, or the GUI thread's setters would block for its whole length.
        lock.unlock();
        if (bPresented)
            ++m_ulPresentedFrames;
        QThread::msleep(bPresented ? k_ulAfterPresentMs : k_ulAfterNothingMs);
    }
}

bool CQHeadsetViewRenderThread::RenderFrame() {
    vr::IVROverlay* pOverlay = vr::VROverlay();
    vr::IVROverlayView* pOverlayView = vr::VROverlayView();
    vr::IVRHeadsetView* pHeadsetView = vr::VRHeadsetView();
    if (!pOverlay || !pOverlayView || !pHeadsetView)
        return false;
    // The handle is looked up until it is found, then kept for the life of this object.
    if (m_ulOverlay == 0)
        pOverlay->FindOverlay(k_szMirrorOverlayKey, &m_ulOverlay);
    if (m_ulOverlay == 0)
        return false;
    // Clearing keeps the last mirror picture from standing while the system state rules out
    // painting.
    if (!ShouldPaintHeadsetView(m_eSystemState, ReadPauseCompositorOnStandby())) {
        if (m_pRenderer->IsInitialized())
            m_pRenderer->Clear(0, 0, 0, 0);
        return false;
    }

    const vr::EVROverlayError eError = pOverlayView->AcquireOverlayView(
        m_ulOverlay, m_pRenderer->GetNativeDevice(), &m_overlayView, sizeof(m_overlayView));
    if (eError == vr::VROverlayError_RequestFailed) {
        std::call_once(s_displayModeLogged, [] {
            LogWithLevel(LogLevel_Info,
                         "%s(): Unable to paint headset view due to the current display mode "
                         "(e.g. Remote Desktop).\n",
                         "CQHeadsetViewRenderThread::render");
        });
        return false;
    }
    if (eError != vr::VROverlayError_None || !m_overlayView.texture.pHandle ||
        !m_pRenderer->IsInitialized())
        return false;
    // The renderer draws shared handles; other kinds that may come through keep the last picture.
    if (m_overlayView.texture.eType != vr::TextureType_Vulkan &&
        m_overlayView.texture.eType != vr::TextureType_DXGISharedHandle) {
        pOverlayView->ReleaseOverlayView(&m_overlayView);
        return false;
    }

    uint32_t unPictureWidth = 0;
    uint32_t unPictureHeight = 0;
    pHeadsetView->GetHeadsetViewSize(&unPictureWidth, &unPictureHeight);
    // Fitted by the size the compositor reports, which may differ from the one requested. A 1600 ×
    // 900 picture in an 800 × 600 view becomes 800 × 450 at y 75.
    const HeadsetViewRect_t picture =
        ComputeLetterbox(m_nViewWidth, m_nViewHeight, unPictureWidth, unPictureHeight);
    m_pRenderer->SetOverlayViewRect(picture.nX, picture.nY, picture.nWidth, picture.nHeight,
                                    &m_overlayView);
    const auto [nLeft, nTop, nRight, nBottom] = m_overlayRect;
    m_pRenderer->SetOverlayImageRect(nLeft, nTop, nRight - nLeft + 1, nBottom - nTop + 1,
                                     m_flOpacity);
    // The view stays acquired: the next acquisition hands it back.
    return m_pRenderer->Render();
}
