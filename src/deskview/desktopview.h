#pragma once

#include "deskview/viewbase.h"

#include "gpu/device.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CCursorWatcher;
class CXDisplay;
class CScreenReader;
struct CursorPixels_t;

/// One X monitor (a RandR monitor) shown as a dashboard overlay. Its thread waits for damage on
/// the root window inside the monitor, reads that part of the screen through shared memory into a
/// dynamic texture on the headset's adapter and gives it to the overlay. It also samples where the
/// pointer is, for the input pass, and gives each new X cursor to the shared pointer overlay, or
/// shows the runtime's text cursor while the X cursor is the text cursor.
///
/// The manager constructs it, starts it (Init runs on the new thread) and calls Shutdown before it
/// destroys it. A monitor is never on the headset's adapter as X sees it, so every frame goes
/// through the CPU.
class CDesktopView : public CViewBase {
public:
    /// A monitor as RandR lists it.
    struct Monitor_t {
        std::string sName;
        DesktopRect_t rect;
        uint32_t unWidthMillimetres = 0;
        uint32_t unHeightMillimetres = 0;
        EOutputRotation eRotation = EOutputRotation::Identity;
    };

    CDesktopView(uint32_t unDesktopIndex, const Monitor_t& monitor,
                 vr::VROverlayHandle_t ulPointerOverlay, gpu::CRef<gpu::IDevice> pHeadsetDevice);
    ~CDesktopView() override;

    // IInteractableOverlay
    bool GetMouseScale(vr::HmdVector2_t* pvMouseScale) override;
    bool UpdateOverlayCursorPositionOverride(bool bEnable,
                                             const DesktopPoint_t* pPosition) override;
    bool GetOutputDesc(OutputDesc_t* pDesc) override;
    void GetPhysicalMouseInfo(DesktopPoint_t* pPosition, uint64_t* pulTicks) override;
    void OnOverlayShown() override {}
    void OnOverlayClosed() override {}
    void OnFocusEnter() override {}
    void OnFocusLeave() override {}
    void OnMouseMove() override {}
    void OnTyping() override {}
    vr::EVROverlayError SetIbeamCursor(bool bIbeam) override;
    double GetAverageFrameTime() override { return m_flAverageFrameTime.load(); }

    /// Ends the thread, then takes the overlay away.
    void Shutdown();
    /// Whether the overlay may show the pointer overlay and a cursor position of the manager's.
    void SetCursorEnabled(bool bEnabled);
    /// Reads the monitor's place anew and drops the screen reader and the texture, so that the
    /// next step makes them again at the monitor's size. After a RandR change, and at first.
    bool ReinitializeOutputDuplication();

protected:
    bool Init() override;
    int Run() override;

private:
    void LogOverlayError(const char* pchCall, const char* pchFunction,
                         vr::EVROverlayError eError) const;
    void DestroyOverlay();
    /// One step of the loop: wait for damage, then read and show the monitor.
    void CaptureStep();
    bool UpdateOverlayTexture();
    void SamplePhysicalCursor();
    enum class ECursorUpdate { Unchanged, Updated, Failed };
    /// When the X cursor changed: its image on the pointer overlay, or the text cursor.
    ECursorUpdate UpdatePointerOverlay();
    bool UploadCursorTexture(const CursorPixels_t& pixels);

    const uint32_t m_unDesktopIndex;
    const gpu::CRef<gpu::IDevice> m_pHeadsetDevice;
    const vr::VROverlayHandle_t m_ulOverlayPointerHandle;

    mutable std::mutex m_monitorMutex; ///< Guards the monitor, which the manager may change.
    Monitor_t m_monitor;

    std::unique_ptr<CXDisplay> m_pDisplay;     ///< The view thread's own.
    std::unique_ptr<CScreenReader> m_pReader;  ///< Null until the first step, and after a loss.
    gpu::CRef<gpu::ITexture> m_pUploadTexture; ///< Dynamic, on the headset's adapter.
    std::unique_ptr<CCursorWatcher> m_pCursorWatcher; ///< On the view thread's connection.
    /// The X cursor's image, at the top left; a smaller cursor reuses a larger texture.
    gpu::CRef<gpu::ITexture> m_pCursorTexture;
    uint32_t m_unCursorTextureWidth = 0;
    uint32_t m_unCursorTextureHeight = 0;

    std::atomic<double> m_flAverageFrameTime = 0;
    bool m_bFirstFrame = false; ///< A new reader shows its first picture at once.

    std::mutex m_physicalSampleMutex;
    bool m_bPhysicalSampleValid = false;
    DesktopPoint_t m_physicalPosition;
    uint64_t m_ulPhysicalTicks = 0;

    std::atomic<bool> m_bCursorEnabled = true;

    vr::VROverlayHandle_t m_ulOverlayThumbnailHandle = 0;
    vr::VROverlayHandle_t m_ulOverlayIbeamHandle = 0;
};
