#pragma once

#include "tandril/geometry.h"

#include <cstdint>

namespace vr {

enum EChaperoneConfiguration : int32_t {
    ChaperoneConfiguration_Live = 1,
};

/// Edits a private working copy of the play area, which `CommitWorkingCopy` makes the live one.
class IVRChaperoneSetup {
public:
    virtual bool CommitWorkingCopy(EChaperoneConfiguration eConfiguration) = 0;
    virtual void RevertWorkingCopy() = 0;

    virtual bool GetWorkingPlayAreaSize(float* pflSizeX, float* pflSizeZ) = 0;
    virtual bool GetWorkingPlayAreaCorners(HmdQuad_t* pCorners) = 0;
    /// `punCount` passes the array's room in and the number of walls out; false when they do not
    /// fit.
    virtual bool GetWorkingCollisionBoundsInfo(HmdQuad_t* pWalls, uint32_t* punCount) = 0;
    virtual bool GetLiveCollisionBoundsInfo(HmdQuad_t* pWalls, uint32_t* punCount) = 0;
    virtual bool GetWorkingSeatedZeroPoseToRawTrackingPose(HmdMatrix34_t* pTransform) = 0;
    virtual bool GetWorkingStandingZeroPoseToRawTrackingPose(HmdMatrix34_t* pTransform) = 0;

    virtual void SetWorkingPlayAreaSize(float flSizeX, float flSizeZ) = 0;
    /// Needs at least three walls.
    virtual void SetWorkingCollisionBoundsInfo(const HmdQuad_t* pWalls, uint32_t unCount) = 0;
    /// Builds the walls on a closed polygon of floor points (x, z).
    virtual void SetWorkingPerimeter(const HmdVector2_t* pPoints, uint32_t unCount) = 0;
    virtual void SetWorkingSeatedZeroPoseToRawTrackingPose(const HmdMatrix34_t* pTransform) = 0;
    virtual void SetWorkingStandingZeroPoseToRawTrackingPose(const HmdMatrix34_t* pTransform) = 0;

    /// Discards the working copy and has the server read its file again.
    virtual void ReloadChaperoneData(EChaperoneConfiguration eConfiguration) = 0;
    virtual bool GetLiveSeatedZeroPoseToRawTrackingPose(HmdMatrix34_t* pTransform) = 0;
    /// As JSON. `punSize` passes the buffer's size in and the needed size out.
    virtual bool ExportWorkingToBuffer(char* pchBuffer, uint32_t* punSize) = 0;
    virtual bool ImportBufferToWorking(const char* pchJson) = 0;

    /// Shows the working copy to every process in place of the live one.
    virtual void ShowWorkingSetPreview() = 0;
    virtual void HideWorkingSetPreview() = 0;
    virtual void NotifyRoomSetupStarting() = 0;

protected:
    ~IVRChaperoneSetup() = default;
};

inline constexpr char IVRChaperoneSetup_Version[] = "IVRChaperoneSetup_006";

} // namespace vr
