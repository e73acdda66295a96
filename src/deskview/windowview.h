#pragma once

#include "deskview/viewbase.h"
#include "deskview/windowrecord.h"

#include "gpu/device.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CXDisplay;

/// One top-level window shown as a dashboard overlay. Its thread keeps a named pixmap of the
/// window (XComposite), which the server draws also while other windows cover it, and gives the
/// overlay a new picture after each damage to it; the pixmap is named again when the window's
/// size changes. While the overlay has the laser's focus, the window is brought forward and kept
/// above the others.
///
/// The manager constructs it, starts it (Init runs on the new thread) and calls Shutdown before
/// it destroys it. The operations that move the window run on the manager thread, on the
/// manager's connection.
class CWindowView : public CViewBase {
public:
    CWindowView(WindowId_t window, std::string sTitle, bool bInteractable,
                gpu::CRef<gpu::IDevice> pHeadsetDevice, vr::VROverlayHandle_t ulPointerOverlay,
                const CXDisplay& managerDisplay);
    ~CWindowView() override;

    WindowId_t GetWindow() const { return m_window; }
    bool IsInteractable() const { return m_bInteractable; }
    /// The window has gone: Shutdown leaves it as it is.
    void ForgetSavedState() { m_bStateSaved = false; }

    // IInteractableOverlay
    bool GetMouseScale(vr::HmdVector2_t* pvMouseScale) override;
    bool UpdateOverlayCursorPositionOverride(bool bEnable,
                                             const DesktopPoint_t* pPosition) override;
    bool GetOutputDesc(OutputDesc_t* pDesc) override;
    void GetPhysicalMouseInfo(DesktopPoint_t* pPosition, uint64_t* pulTicks) override;
    void OnOverlayShown() override;
    void OnOverlayClosed() override;
    void OnFocusEnter() override;
    void OnFocusLeave() override;
    void OnMouseMove() override;
    void OnTyping() override;
    vr::EVROverlayError SetIbeamCursor(bool bIbeam) override;
    double GetAverageFrameTime() override { return m_flAverageFrameTime.load(); }

    /// Ends the thread, gives the window back its place among the others, and takes the
    /// overlay away.
    void Shutdown();
    void BringWindowToForeground();

protected:
    bool Init() override;
    int Run() override;

private:
    struct Capture_t;

    bool CreateOverlay();
    void DestroyOverlay();
    void CaptureStep();
    bool ShowPixmap();
    void SamplePhysicalCursor();
    void RestoreStacking();

    const WindowId_t m_window;
    const std::string m_sTitle;
    const bool m_bInteractable;
    const gpu::CRef<gpu::IDevice> m_pHeadsetDevice;
    const vr::VROverlayHandle_t m_ulOverlayPointerHandle;
    const CXDisplay& m_managerDisplay;

    /// Whether the window was above the others before the view first touched it, and the frame
    /// hints that it had then.
    bool m_bSavedAbove = false;
    std::vector<unsigned long> m_savedFrameHints;
    std::atomic<bool> m_bStateSaved = false;

    std::unique_ptr<CXDisplay> m_pDisplay; ///< The view thread's own.
    std::unique_ptr<Capture_t> m_pCapture;
    gpu::CRef<gpu::ITexture> m_pUploadTexture;

    std::atomic<double> m_flAverageFrameTime = 0;

    std::mutex m_physicalSampleMutex;
    DesktopPoint_t m_physicalPosition;
    uint64_t m_ulPhysicalTicks = 0;

    vr::VROverlayHandle_t m_ulOverlayThumbnailHandle = 0;
    vr::VROverlayHandle_t m_ulOverlayIbeamHandle = 0;
};
