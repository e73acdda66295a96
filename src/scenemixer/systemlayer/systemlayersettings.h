#pragma once

#include "scenemixer/context/outputcontrols.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "scenemixer/systemlayer/trackeddevicerenderer.h"
#include "tandril/events.h"

class CFades;
class CSkyboxTextures;

/// The settings that the system layer follows. The main thread notes which have changed, and the
/// render thread reads those again before its next frame.
class CSystemLayerSettings {
public:
    CSystemLayerSettings(CFades& fades, CSkyboxTextures& skyboxes);

    void ProcessEvent(const vr::VREvent_t& event);
    /// The main thread: the environment is read again before the next frame.
    void RequestEnvironmentReload() { m_environmentChanged.Raise(); }

    /// The first call reads all.
    void ReadChanged();

    bool ShouldWaitForSceneGraph() const { return m_bWaitForSceneGraph; }
    bool IsKeyboardPrivacyDisabled() const { return m_bDisableKeyboardPrivacy; }
    /// @name The render thread
    ///@{
    bool ShouldDrawTrackingReferences() const { return m_bDrawTrackingReferences; }
    const MirroredDevices_t& GetMirroredDevices() const { return m_mirroredDevices; }
    const OverlayMipSettings_t& GetOverlayMipSettings() const { return m_overlayMips; }
    /// Multiplies the colour of the backs of overlays, and limits their alpha; linear.
    const vr::HmdColor_t& GetOverlayBacksideColor() const { return m_backsideColor; }
    /// 1 to 3; the device's default in place of a setting of 0 or less.
    int32_t GetOverlayRenderQuality(int32_t nDeviceDefault) const;
    ///@}

private:
    void ReadGeneralSettings();
    void ReadEnvironmentSettings();
    /// All 0 while it is switched off.
    static DomeProjection_t ReadDomeProjection();
    void ReadPerfSettings();
    void ReadMirroredDeviceSettings();
    void ReadOverlayBacksideColor();

    CFades& m_fades;
    CSkyboxTextures& m_skyboxes;
    CRequestFlag m_generalChanged;
    CRequestFlag m_environmentChanged;
    CRequestFlag m_perfChanged;
    CRequestFlag m_mirroredChanged;
    CRequestFlag m_dashboardChanged;

    std::atomic<bool> m_bWaitForSceneGraph = false;
    bool m_bDisableKeyboardPrivacy = false;
    bool m_bGpuProfiling = false;
    bool m_bPerfGraphShown = false;
    /// sRGB 39, 39, 44 at 0.7.
    static constexpr vr::HmdColor_t k_defaultBacksideColor{0.020288564f, 0.020288564f, 0.025186861f,
                                                           0.7f};
    vr::HmdColor_t m_backsideColor = k_defaultBacksideColor;
    bool m_bDrawTrackingReferences = false;
    std::atomic<int32_t> m_nOverlayRenderQualitySetting = 0;
    MirroredDevices_t m_mirroredDevices;
    OverlayMipSettings_t m_overlayMips;
};
