#pragma once

#include "tandril/enumlist.h"
#include "tandril/tracking.h"

#include <cstdint>

namespace vr {

#define VR_CHAPERONE_CALIBRATION_STATES(X)                                                         \
    X(ChaperoneCalibrationState_OK, 1)                                                             \
    X(ChaperoneCalibrationState_Warning, 100)                                                      \
    X(ChaperoneCalibrationState_Warning_BaseStationMayHaveMoved, 101)                              \
    X(ChaperoneCalibrationState_Warning_BaseStationRemoved, 102)                                   \
    X(ChaperoneCalibrationState_Warning_SeatedBoundsInvalid, 103)                                  \
    X(ChaperoneCalibrationState_Error, 200)                                                        \
    X(ChaperoneCalibrationState_Error_BaseStationUninitialized, 201)                               \
    X(ChaperoneCalibrationState_Error_BaseStationConflict, 202)                                    \
    X(ChaperoneCalibrationState_Error_PlayAreaInvalid, 203)                                        \
    X(ChaperoneCalibrationState_Error_CollisionBoundsInvalid, 204)

enum ChaperoneCalibrationState : int32_t { VR_CHAPERONE_CALIBRATION_STATES(VR_ENUMERATOR) };

/// The play area, a rectangle on the floor around the standing origin, and the bounds around it.
class IVRChaperone {
public:
    virtual ChaperoneCalibrationState GetCalibrationState() = 0;
    virtual bool GetPlayAreaSize(float* pflSizeX, float* pflSizeZ) = 0;
    virtual bool GetPlayAreaCorners(HmdQuad_t* pCorners) = 0;
    virtual void RequestReload() = 0;
    /// Retired: does nothing.
    virtual void SetTintColor(HmdColor_t color) = 0;
    /// White, with the alpha of the bounds as a whole and then of each wall. The distance is
    /// ignored; `pCameraColor` may be null.
    virtual void ReadBoundsColors(HmdColor_t* pColors, int32_t nCount, float flFadeDistance,
                                  HmdColor_t* pCameraColor) = 0;
    virtual bool GetBoundsVisible() = 0;
    virtual void ForceBoundsVisible(bool bForce) = 0;
    /// Moves the origin to where the head is.
    virtual void ResetZeroPoseForOrigin(ETrackingUniverseOrigin eOrigin) = 0;

protected:
    ~IVRChaperone() = default;
};

inline constexpr char IVRChaperone_Version[] = "IVRChaperone_004";

} // namespace vr
