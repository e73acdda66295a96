#pragma once

#include "scenemixer/frameloop/capturerequests.h"
#include "scenemixer/frameloop/framesettings.h"
#include "scenemixer/frameloop/refreshratecontrol.h"
#include "scenemixer/output/presenttypes.h"
#include "scenemixer/passes/distortparams.h"
#include "tandril/events.h"

#include <array>

struct CompositorSharedState_t;

namespace os {
struct WindowBounds_t;
}

namespace vr {

class IHmdWindow;

/// The owner of the headset's output: its window and its graphics device. It presents each frame,
/// and between two presents does what other threads have asked of the output.
class CHmdDistort {
public:
    explicit CHmdDistort(CMixerContext& context);
    ~CHmdDistort();

    /// @name The main thread
    ///@{
    /// Needs the context's shared state, and the whole interface context. In the context's debug
    /// mode the output is an ordinary window on the desktop.
    EVRInitError Init();
    void RunFrame();
    void HandleEvent(const VREvent_t& event);
    /// After the render thread has ended.
    void Shutdown();

    void SendHmdDebugRequest(const std::string& sText) const;
    ///@}

    /// @name Any thread. The first two are null outside a successful Init and Shutdown.
    ///@{
    CGraphicsDevice* GetGraphicsDevice() const { return m_pDevice.get(); }
    IHmdWindow* GetWindow() const { return m_pWindow.get(); }

    void BringToFront();
    void GoToBack();

    FrameSettings_t GetFrameSettings() const { return m_frameSettings.Get(); }
    bool IsMotionSmoothingActive() const;
    bool IsAsyncModeDisabled() const;
    bool UsesLatticeRenderer() const { return m_bUseLatticeRenderer; }
    bool HasVirtualDisplay() const { return m_bHasVirtualDisplay; }
    ///@}

    /// @name The render thread
    ///@{
    /// All but what belongs to one frame or eye.
    DistortParams_t GetDistortParams() const;

    /// Dims the display by one step while night mode lasts, and else brightens it.
    void UpdateNightMode();
    void Present(bool bWaitForGpuWork, RenderWaitMode eRenderWait, PresentResult_t& result);
    /// Writes what clients need of the output into the block, as at the start, under its lock:
    /// at every vsync, since another process may have written over it.
    void PublishOutput(CompositorSharedState_t& state) const;
    ///@}

private:
    EVRInitError CheckInterfaces() const;
    os::WindowBounds_t GetWindowBounds() const;
    bool CreateWindow(const os::WindowBounds_t& bounds);
    EVRInitError CreateGraphicsDevice(const os::WindowBounds_t& bounds);
    /// Takes what clients need of the output once it is made, and publishes it.
    void PublishOutput();
    EVRInitError ShowWindows();

    void SetOutputOn(bool bOn);
    void ApplyWindowRequests();
    void ApplyPassRequests();
    void LoadMuraCorrection();
    uint32_t GetPresentFlags() const;

    CMixerContext& m_context;
    CVRMailbox m_mailbox;
    CFrameSettings m_frameSettings;
    CCaptureRequests m_capture{m_context};

    // The device draws into the window, and so goes first.
    std::unique_ptr<IHmdWindow> m_pWindow;
    std::unique_ptr<CGraphicsDevice> m_pDevice;
    std::optional<CRefreshRateControl> m_refreshRate;

    bool m_bUseLatticeRenderer = false;
    bool m_bAchromaticDistortion = false;
    bool m_bHasVirtualDisplay = false;
    bool m_bDriverPresents = false; ///< Through a virtual display, or by composing itself.

    /// What clients find of the output in the compositor's block, as it was made.
    struct PublishedOutput_t {
        vr::SharedTextureHandle_t ulFrameInfoBuffer = 0;
        std::array<vr::SharedTextureHandle_t, 2> mirrorTextures{};
        bool bDirectMode = false;
        bool bForceSceneTextureIndexZero = false;
    };
    PublishedOutput_t m_published;

    CRequestFlag m_bringToFront;
    CRequestFlag m_sendToBack;
    CRequestFlag m_preparePanelPipelines;
    CRequestFlag m_reloadMuraImage;
    CRequestFlag m_lensDistortionChanged;
    std::atomic<double> m_flMirrorResizeTime = 0; ///< 0 while none is due.

    /// For the window, which only the main thread may touch.
    std::atomic<std::optional<bool>> m_bPendingFullscreen;
};

} // namespace vr
