/*
 * Fixes two old binary layouts, one for asking a device for its properties and one for describing
 * its display. Code built against a version finds a function by its position in the virtual table,
 * so the order and signatures of these declarations are the contract and must not change. The
 * protected, non-virtual destructors take no place in a table and stop a holder of an interface
 * pointer from deleting the object.
 */
#pragma once

#include "tandril/driverdevice.h"
#include "tandril/legacy/driverdirect.h"
#include "tandril/propertyids.h"
#include "tandril/virtualdisplay.h"

namespace vr {

/// A device that is asked for its properties, once, when it has been activated.
class ITrackedDeviceServerDriver_004 : public ITrackedDeviceServerDriver {
public:
    // The six getters come after the functions inherited from ITrackedDeviceServerDriver, so a
    // virtual function added to or removed from that base would move them all.
    virtual bool GetBoolProperty(ETrackedDeviceProperty eProperty,
                                 ETrackedPropertyError* peError) = 0;
    virtual float GetFloatProperty(ETrackedDeviceProperty eProperty,
                                   ETrackedPropertyError* peError) = 0;
    // Zero is also an ordinary property value, so the returned number alone cannot show a failure;
    // that has to go through peError.
    virtual int32_t GetInt32Property(ETrackedDeviceProperty eProperty,
                                     ETrackedPropertyError* peError) = 0;
    virtual uint64_t GetUint64Property(ETrackedDeviceProperty eProperty,
                                       ETrackedPropertyError* peError) = 0;
    virtual HmdMatrix34_t GetMatrix34Property(ETrackedDeviceProperty eProperty,
                                              ETrackedPropertyError* peError) = 0;
    virtual uint32_t GetStringProperty(ETrackedDeviceProperty eProperty, char* pchValue,
                                       uint32_t unValueSize, ETrackedPropertyError* peError) = 0;

protected:
    ~ITrackedDeviceServerDriver_004() = default;
};

inline constexpr char ITrackedDeviceServerDriver_004_Version[] = "ITrackedDeviceServerDriver_004";

/// A display that knows no inverse of its distortion.
class IVRDisplayComponent_002 {
public:
    virtual void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                                 uint32_t* punHeight) = 0;
    virtual bool IsDisplayOnDesktop() = 0;
    virtual bool IsDisplayRealDisplay() = 0;
    virtual void GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) = 0;
    virtual void GetEyeOutputViewport(EVREye eEye, uint32_t* punX, uint32_t* punY,
                                      uint32_t* punWidth, uint32_t* punHeight) = 0;
    virtual void GetProjectionRaw(EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                                  float* pflBottom) = 0;
    // Seventh and last entry of this table. Version 1 puts its six direct-mode functions right
    // after it, so one more function here would shift them all.
    virtual DistortionCoordinates_t ComputeDistortion(EVREye eEye, float flU, float flV) = 0;

protected:
    ~IVRDisplayComponent_002() = default;
};

/// The first display was also the direct-mode component.
using IVRDisplayComponent_001 = IVRFirstDirectModeOperations<IVRDisplayComponent_002>;

inline constexpr char IVRDisplayComponent_001_Version[] = "IVRDisplayComponent_001";
inline constexpr char IVRDisplayComponent_002_Version[] = "IVRDisplayComponent_002";

/// Gets nothing of a frame but its texture.
class IVRVirtualDisplay_001 {
public:
    virtual void Present(SharedTextureHandle_t ulBackbuffer) = 0;
    virtual void WaitForPresent() = 0;
    virtual bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter) = 0;

protected:
    ~IVRVirtualDisplay_001() = default;
};

inline constexpr char IVRVirtualDisplay_001_Version[] = "IVRVirtualDisplay_001";

} // namespace vr
