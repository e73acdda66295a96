#pragma once

#include "tandril/controllerstate.h"
#include "tandril/distortion.h"
#include "tandril/driverdirect.h"
#include "tandril/initerror.h"
#include "tandril/tracking.h"

#include <cstdint>

// What a driver implements for each of its devices. The objects stay the driver's, and must live
// until its provider's Cleanup.
namespace vr {

/// A headset, controller, tracker, base station or redirected display.
class ITrackedDeviceServerDriver {
public:
    /// Gives the device its index. This is the place to write its properties and create its input
    /// components. An error drops the device.
    virtual EVRInitError Activate(TrackedDeviceIndex_t unDevice) = 0;
    virtual void Deactivate() = 0;
    virtual void EnterStandby() = 0;
    /// Null for a component that the device lacks.
    virtual void* GetComponent(const char* pchVersion) = 0;
    /// Request and response mean whatever the driver likes.
    virtual void DebugRequest(const char* pchRequest, char* pchResponse,
                              uint32_t unResponseSize) = 0;
    virtual DriverPose_t GetPose() = 0;

protected:
    ~ITrackedDeviceServerDriver() = default;
};

inline constexpr char ITrackedDeviceServerDriver_Version[] = "ITrackedDeviceServerDriver_005";

/// A headset's panel and lenses.
class IVRDisplayComponent {
public:
    /// The panel's size in pixels, and its place when it is part of the desktop.
    virtual void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                                 uint32_t* punHeight) = 0;
    virtual bool IsDisplayOnDesktop() = 0;
    /// False when a window or the driver's code stands in for a panel.
    virtual bool IsDisplayRealDisplay() = 0;
    /// For one eye.
    virtual void GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) = 0;
    /// The eye's pixels on the panel.
    virtual void GetEyeOutputViewport(EVREye eEye, uint32_t* punX, uint32_t* punY,
                                      uint32_t* punWidth, uint32_t* punHeight) = 0;
    /// The tangents of the angles from the eye's axis to the edges of its view.
    virtual void GetProjectionRaw(EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                                  float* pflBottom) = 0;
    /// From a point of the eye's viewport to the rendered image.
    virtual DistortionCoordinates_t ComputeDistortion(EVREye eEye, float flU, float flV) = 0;
    /// The way back, for `DistortionChannel_Red`, `_Green` or `_Blue`. False when it is unknown.
    virtual bool ComputeInverseDistortion(EVREye eEye, EVRDistortionChannel eChannel, float flU,
                                          float flV, DistortionCoordinate_t* pResult) = 0;

protected:
    ~IVRDisplayComponent() = default;
};

inline constexpr char IVRDisplayComponent_Version[] = "IVRDisplayComponent_003";

/// How far the user has slowed down the scene application.
struct DriverDirectThrottling_t {
    uint32_t unFramesToThrottle;
    uint32_t unAdditionalFramesToPredict;
};

/// Of a headset whose driver composes and presents the layers itself. Texture sets are made and
/// destroyed on other threads than the one that submits frames.
class IVRDriverDirectModeComponent {
public:
    /// The set arrives zeroed, and is left so on failure.
    virtual void CreateSwapTextureSet(uint32_t /*unPid*/, const SwapTextureSetDesc_t* /*pDesc*/,
                                      SwapTextureSet_t* /*pSet*/) {}
    /// Any of the set's textures names it.
    virtual void DestroySwapTextureSet(SharedTextureHandle_t /*ulTexture*/) {}
    virtual void DestroyAllSwapTextureSets(uint32_t /*unPid*/) {}
    /// Given the texture that each eye has just shown, tells which of its set comes next.
    virtual void GetNextSwapTextureSetIndex(const SharedTextureHandle_t (&/*rulTextures*/)[2],
                                            uint32_t (&/*runIndices*/)[2]) {}
    /// Called for each layer of a frame, the lowest first.
    virtual void SubmitLayer(const DriverDirectEye_t (&/*eyes*/)[2]) {}
    /// The layers may be read while the keyed mutex of the sync texture is held.
    virtual void Present(SharedTextureHandle_t /*ulSyncTexture*/) {}
    /// The place to wait until the next frame should start.
    virtual void PostPresent(const DriverDirectThrottling_t* /*pThrottling*/) {}
    virtual void GetFrameTiming(DriverDirectFrameTiming_t* pTiming) {
        pTiming->unReprojectionFlags = 0;
    }

protected:
    ~IVRDriverDirectModeComponent() = default;
};

inline constexpr char IVRDriverDirectModeComponent_Version[] = "IVRDriverDirectModeComponent_009";

/// Of a controller whose driver reports buttons by number. New drivers use `IVRDriverInput`.
class IVRControllerComponent {
public:
    virtual VRControllerState_t ReadControllerState() = 0;
    virtual bool PulseHaptics(uint32_t unAxis, uint16_t usMicroseconds) = 0;

protected:
    ~IVRControllerComponent() = default;
};

inline constexpr char IVRControllerComponent_Version[] = "IVRControllerComponent_001";

} // namespace vr
