#pragma once

#include "tandril/inputenums.h"
#include "tandril/tracking.h"

#include <cstdint>

namespace vr {

// Actions, action sets and input sources are known by the handles of their paths.
using VRActionHandle_t = PathHandle_t;
using VRActionSetHandle_t = PathHandle_t;
using VRInputValueHandle_t = PathHandle_t;
inline constexpr VRActionHandle_t k_ulInvalidActionHandle = 0;
inline constexpr VRActionSetHandle_t k_ulInvalidActionSetHandle = 0;
/// As a restriction to a device: any device.
inline constexpr VRInputValueHandle_t k_ulInvalidInputValueHandle = 0;

/// A set whose actions get input in this frame. The last two members may be left off.
struct ActiveActionSet_t {
    VRActionSetHandle_t ulActionSet;
    VRInputValueHandle_t ulRestrictToDevice;
    VRActionSetHandle_t ulSecondaryActionSet; ///< Active on the other devices.
    uint32_t unPadding;
    int32_t nPriority; ///< Where sets bind the same source, the highest gets it.
};
static_assert(sizeof(ActiveActionSet_t) == 32);

/// A scene application's priorities stay below this. A set of any other application that reaches it
/// takes its sources from the scene application, too.
inline constexpr int32_t k_nFirstGlobalActionSetPriority = 1 << 24;
inline constexpr int32_t k_nLastGlobalActionSetPriority = 2 * k_nFirstGlobalActionSetPriority - 1;

struct DigitalActionData_t {
    bool bActive; ///< Bound, and in an active set.
    VRInputValueHandle_t ulActiveOrigin;
    bool bState;
    bool bChanged;      ///< Since the previous `UpdateActionState`.
    float flUpdateTime; ///< Seconds from the input frame's time; negative for the past.
};
static_assert(sizeof(DigitalActionData_t) == 24);

struct AnalogActionData_t {
    bool bActive;
    VRInputValueHandle_t ulActiveOrigin;
    float x, y, z;
    float flDeltaX, flDeltaY, flDeltaZ;
    float flUpdateTime;
};
static_assert(sizeof(AnalogActionData_t) == 48);

struct PoseActionData_t {
    bool bActive;
    VRInputValueHandle_t ulActiveOrigin;
    TrackedDevicePose_t pose;
};
static_assert(sizeof(PoseActionData_t) == 96);

struct SkeletalActionData_t {
    bool bActive;
    VRInputValueHandle_t ulActiveOrigin;
};
static_assert(sizeof(SkeletalActionData_t) == 16);

/// Where the user looks. Drivers report it in head space.
struct EyeTrackingData_t {
    bool bActive;
    bool bValid;
    bool bTracked;
    HmdVector3_t vGazeOrigin;
    HmdVector3_t vGazeTarget; ///< A point along the gaze.
};
static_assert(sizeof(EyeTrackingData_t) == 28);

struct OriginTrackedDeviceInfo_t {
    VRInputValueHandle_t ulDevicePath;
    TrackedDeviceIndex_t unDevice;
    char rchRenderModelComponent[128];
};
static_assert(sizeof(OriginTrackedDeviceInfo_t) == 144);

/// One binding of an action, in the words of the binding file.
struct ActionBindingInfo_t {
    char rchDevicePath[128];
    char rchInputPath[128];
    char rchMode[128];
    char rchSlot[128];
};

/// Bits that pick the words of an origin's name.
enum EOriginNameSections : uint32_t {
    OriginNameSection_Hand = 1,
    OriginNameSection_ControllerType = 2,
    OriginNameSection_InputSource = 4,
};

using BoneIndex_t = int32_t;
inline constexpr BoneIndex_t k_nInvalidBoneIndex = -1;

enum EVRSkeletalTransformSpace : uint32_t {
    SkeletalTransformSpace_Model = 0,
    SkeletalTransformSpace_Parent = 1,
};

enum EVRSkeletalMotionRange : uint32_t {
    SkeletalMotionRange_WithController = 0,    ///< The fingers close around the controller.
    SkeletalMotionRange_WithoutController = 1, ///< They close to a fist.
};

enum EVRSkeletalReferencePose : uint32_t {
    SkeletalReferencePose_Bind = 0,
    SkeletalReferencePose_OpenHand = 1,
    SkeletalReferencePose_Fist = 2,
    SkeletalReferencePose_GripLimit = 3,
};

/// How much of the hand the device really sees.
enum EVRSkeletalTrackingLevel : uint32_t {
    SkeletalTrackingLevel_Estimated = 0,
    SkeletalTrackingLevel_Partial = 1,
    SkeletalTrackingLevel_Full = 2,
};

enum EVRSkeletalSummarySource : uint32_t {
    SkeletalSummarySource_Animation = 0,
    SkeletalSummarySource_Device = 1,
};

/// A hand in a few numbers from 0 to 1, thumb first.
struct SkeletalSummary_t {
    float rflCurl[5];
    float rflSplay[4]; ///< Between neighbouring fingers.
};

} // namespace vr
