/*
 * Picks the part of the camera's texture to show by testing the headset's layout property as bit
 * flags, side by side before stacked, and falls back to the whole texture when there is no system
 * interface.
 */
#include "scenemixer/systemlayer/cameraimage.h"

#include "tandril/internal/camerastream.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"

using namespace vr;

VRTextureBounds_t ReadShownCameraImageBounds() {
    if (!vr_internal::VRSystem())
        return k_fullTextureBounds;
    const int32_t nLayout = vr_internal::VRSystem()->GetInt32TrackedDeviceProperty(
        k_unTrackedDeviceIndex_Hmd, Prop_CameraFrameLayout_Int32);
    if (nLayout & CameraFrameLayout_SideBySide)
        return {0, 0, 0.5f, 1};
    if (nLayout & CameraFrameLayout_Stacked)
        return {0, 0.5f, 1, 1};
    return k_fullTextureBounds;
}
