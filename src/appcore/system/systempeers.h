#pragma once

#include "tandril/controllerstate.h"
#include "tandril/events.h"
#include "tandril/tracking.h"

#include <optional>

// What the system object asks of the library's other clients. It calls them on any application
// thread, and never while it holds a shared block.

/// Presents actions to applications that read controllers directly.
class ILegacyInputPeer {
public:
    struct TimedState_t {
        vr::VRControllerState_t state;
        double flTime; ///< Seconds since the timer's start.
    };

    virtual std::optional<TimedState_t> GetControllerState(vr::TrackedDeviceIndex_t unDevice) = 0;
    /// Whether it took the pulse.
    virtual bool TriggerHapticPulse(vr::TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                                    uint16_t usMicroseconds) = 0;
    /// The pose that the application is to see, relative to the device's own.
    virtual std::optional<vr::HmdMatrix34_t>
    GetDeviceTransform(vr::TrackedDeviceIndex_t unDevice) = 0;
    /// The invalid class leaves the device its own.
    virtual vr::ETrackedDeviceClass GetDeviceClass(vr::TrackedDeviceIndex_t unDevice) = 0;
    /// Called whenever an application has drained its events.
    virtual void RunFrameIfDue() = 0;
    /// Called whenever a scene application begins to wait for a frame's poses.
    virtual void AdvanceFrameCounter() = 0;

protected:
    ~ILegacyInputPeer() = default;
};

/// Takes the valid poses that the application is given, before they are scaled.
class IInputPosePeer {
public:
    virtual bool WantsPoses() = 0;
    virtual void AcceptPose(vr::TrackedDeviceIndex_t unDevice,
                            const vr::TrackedDevicePose_t& pose) = 0;

protected:
    ~IInputPosePeer() = default;
};

class IOverlayEventPeer {
public:
    /// Whether this process takes that overlay's events. Other polls wait meanwhile.
    virtual bool IsLocalOverlay(vr::VROverlayHandle_t ulOverlay) = 0;
    /// The application has polled this event together with those of its overlays.
    virtual void OnEventPolled(vr::VROverlayHandle_t ulOverlay, const vr::VREvent_t& event) = 0;

protected:
    ~IOverlayEventPeer() = default;
};

/// What the jitter of the projection needs of the frames being submitted.
class ISceneFramePeer {
public:
    /// False until the application has submitted that eye.
    virtual bool GetSceneTextureSize(vr::EVREye eEye, uint32_t* punWidth, uint32_t* punHeight) = 0;
    virtual uint32_t GetCurrentFrameIndex() = 0;

protected:
    ~ISceneFramePeer() = default;
};

/// The process's connection to the compositor.
class ICompositorPeer {
public:
    /// Called whenever an application has drained its events.
    virtual void OnEventsDrained() = 0;

protected:
    ~ICompositorPeer() = default;
};

/// Any may be null.
struct SystemPeers_t {
    ILegacyInputPeer* pLegacyInput = nullptr;
    IInputPosePeer* pInput = nullptr;
    IOverlayEventPeer* pOverlays = nullptr;
    ISceneFramePeer* pSceneFrames = nullptr;
    ICompositorPeer* pCompositor = nullptr;
};
