#pragma once

#include "scenemixer/context/mixercontext.h"
#include "scenemixer/systemlayer/camerastreamhold.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <mutex>

/// A small window with the live, undistorted camera picture, on the controller that opened the
/// dashboard, so that the user can glance at the room. It fades in when shown, darkens when the
/// camera's frames stop, and hides when the controller has been lost for two seconds. While shown
/// it keeps the camera streaming as its user CameraStreamUser_PictureInPicture, asking again for a
/// stream that was refused.
///
/// The system layer drives it on the render thread, and from its events on the main thread.
class CVRPIPOverlay {
public:
    CVRPIPOverlay(CSharedBlock<SystemLayerSharedState_t>& sharedState)
        : m_sharedState(sharedState) {}
    virtual ~CVRPIPOverlay() = default;

    /// False without a camera; there is no window then. The camera outlives this object's use.
    bool Init(ICameraStreamService* pCamera);
    void Shutdown();

    /// Device 0, the headset, or none is remembered but shows nothing.
    void ShowOnDevice(vr::TrackedDeviceIndex_t unDevice);
    /// Again on the device that it was last shown on.
    void ShowOnActivatingDevice();
    void Hide();
    void OnCameraSettingsChanged();
    void RunFrame();
    bool SetVisible(bool bShow);

private:
    static bool ReadShowOnController();

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    /// Taken before the block's lock.
    std::recursive_mutex m_mutex;
    ICameraStreamService* m_pCamera = nullptr;
    CCameraStreamHold m_stream{CameraStreamUser_PictureInPicture};
    vr::VROverlayHandle_t m_ulOverlay = 0;
    vr::TrackedDeviceIndex_t m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
    vr::VRTextureBounds_t m_textureBounds = vr::k_fullTextureBounds;
    bool m_bShowOnController = false;
    double m_flLastFreshTime = 0; ///< Seconds since the start time; 0 for none.
    double m_flStartTime = 0;     ///< The camera's time of its newest frame when first run.
    double m_flLastTrackedTime = 0;
};
