/*
 * Fixes the memory layout of a few old records that callers and services share, with sizes checked
 * at compile time.
 */
#pragma once

#include "tandril/inputtypes.h"
#include "tandril/textures.h"

// Records of the earlier input, applications and overlay view interfaces.
namespace vr {

struct OriginTrackedDeviceInfo_001_t {
    TrackedDeviceIndex_t unDevice;
    char rchRenderModelComponent[128];
};
static_assert(sizeof(OriginTrackedDeviceInfo_001_t) == 132);

struct SkeletalActionData_004_t {
    bool bActive;
    VRInputValueHandle_t ulActiveOrigin;
    uint32_t unBoneCount;
};
// Seven bytes of padding follow bActive, so the handle is at 8, the count at 16, and four more
// bytes round 20 up to 24.
static_assert(sizeof(SkeletalActionData_004_t) == 24);

enum EVRApplicationTransitionState : int32_t {
    VRApplicationTransition_None = 0,
    VRApplicationTransition_OldAppQuitSent = 10,
    VRApplicationTransition_NewAppLaunched = 20,
};

struct OverlayView_001_t {
    void* pTexture;
    uint32_t unZero;
    VRTextureBounds_t bounds;
    EColorSpace eColorSpace;
};
static_assert(sizeof(OverlayView_001_t) == 32);

} // namespace vr
