#pragma once

#include "statuspanel/window/vrstate.h"
#include "tandril/overlayview.h"
#include "vrcommon/d3drenderer/irenderer.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <memory>

/// Draws the compositor's mirror, the overlay "system.HeadsetView", letterboxed into one native
/// window, and the overlay widget's image over it. Every call into the renderer, from either
/// thread, is made under the one lock, which a frame holds from the acquisition to the present.
/// It starts paused.
class CQHeadsetViewRenderThread : public QThread {
    Q_OBJECT

public:
    CQHeadsetViewRenderThread(QObject* pParent, uint64_t ulWindow);
    /// Stops the loop; a thread that does not end within 5 s ends the process.
    ~CQHeadsetViewRenderThread() override;

    /// GUI thread. False while the runtime is not running or the device cannot be made.
    bool InitRenderer();
    /// GUI thread: the window's size, and the mirror size asked of the compositor for it.
    void UpdateViewSize(int32_t nWidth, int32_t nHeight);
    /// Where the overlay image lies, in the view's pixels.
    void SetOverlayRect(int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight);
    void SetOverlayOpacity(float flOpacity);
    void SetOverlayImage(uint32_t unWidth, uint32_t unHeight, const void* pPixels);
    /// A paused thread waits and holds no view of the mirror; the cache goes with it.
    void SetPaused(bool bPaused);
    /// GUI thread: the system state that decides whether the mirror may be painted.
    void SetSystemState(vr::EVRState eState) { m_eSystemState = eState; }

    /// How many mirror textures the renderer holds open; for diagnostics.
    size_t GetCachedViewCount();
    /// Frames presented so far.
    uint64_t GetPresentedFrames() const { return m_ulPresentedFrames; }

protected:
    void run() override;

private:
    /// One pass of the loop, under the lock; whether it presented.
    bool RenderFrame();
    /// The lock is held.
    void ReleaseOverlayView();

    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_bStop = false;
    bool m_bPaused = true;
    std::unique_ptr<IRenderer> m_pRenderer;
    const uint64_t m_ulWindow;
    /// Left, top, right and bottom, inclusive; empty at first.
    std::array<int32_t, 4> m_overlayRect{0, 0, -1, -1};
    float m_flOpacity = 1.0f;
    int32_t m_nViewWidth = 0;
    int32_t m_nViewHeight = 0;
    vr::VROverlayHandle_t m_ulOverlay = 0;
    vr::OverlayView_t m_overlayView{};
    std::atomic<vr::EVRState> m_eSystemState{vr::VRState_Undefined};
    std::atomic<uint64_t> m_ulPresentedFrames{0};
};
