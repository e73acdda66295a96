#pragma once

#include "tandril/geometry.h"
#include "tandril/overlayenums.h"
#include "tandril/tracking.h"

#include <cstdint>

namespace vr {

inline constexpr uint32_t k_unMaxOverlayCount = 128;
/// With the terminator.
inline constexpr uint32_t k_unMaxOverlayKeyLength = 128;
inline constexpr uint32_t k_unMaxOverlayNameLength = 128;
inline constexpr uint32_t k_unMaxOverlayMaskPrimitives = 32;

/// Bits of an overlay's flag word.
enum VROverlayFlags : uint32_t {
    VROverlayFlags_NoDashboardTab = 1 << 3,
    VROverlayFlags_SendVRDiscreteScrollEvents = 1 << 6,
    VROverlayFlags_SendVRTouchpadEvents = 1 << 7,
    VROverlayFlags_ShowTouchPadScrollWheel = 1 << 8,
    VROverlayFlags_TransferOwnershipToInternalProcess = 1 << 9,
    VROverlayFlags_SideBySide_Parallel = 1 << 10,
    VROverlayFlags_SideBySide_Crossed = 1 << 11,
    VROverlayFlags_Panorama = 1 << 12,
    VROverlayFlags_StereoPanorama = 1 << 13,
    VROverlayFlags_SortWithNonSceneOverlays = 1 << 14,
    VROverlayFlags_VisibleInDashboard = 1 << 15,
    VROverlayFlags_MakeOverlaysInteractiveIfVisible = 1 << 16,
    VROverlayFlags_SendVRSmoothScrollEvents = 1 << 17,
    VROverlayFlags_ProtectedContent = 1 << 18,
    VROverlayFlags_HideLaserIntersection = 1 << 19,
    VROverlayFlags_WantsModalBehavior = 1 << 20,
    VROverlayFlags_IsPremultiplied = 1 << 21,
    VROverlayFlags_IgnoreTextureAlpha = 1 << 22,
    VROverlayFlags_EnableControlBar = 1 << 23,
    VROverlayFlags_EnableControlBarKeyboard = 1 << 24,
    VROverlayFlags_EnableControlBarClose = 1 << 25,
    VROverlayFlags_EnableClickStabilization = 1 << 27,
    VROverlayFlags_MultiCursor = 1 << 28,
    VROverlayFlags_NoBackside = 1 << 29,
};

enum VROverlayTransformType : uint32_t {
    VROverlayTransform_Absolute = 0,
    VROverlayTransform_TrackedDeviceRelative = 1,
    VROverlayTransform_SystemOverlay = 2,
    VROverlayTransform_TrackedComponent = 3,
    VROverlayTransform_Cursor = 4,
    VROverlayTransform_DashboardTab = 5,
    VROverlayTransform_DashboardThumb = 6,
    VROverlayTransform_KeyboardForOverlay = 7,
    VROverlayTransform_Projection = 8,
    VROverlayTransform_Subview = 9,
};

enum VROverlayInputMethod : uint32_t {
    VROverlayInputMethod_None = 0,
    VROverlayInputMethod_Mouse = 1, ///< The laser pointer sends mouse events.
};

/// The tangents of the half angles of a projection overlay's field of view.
struct OverlayProjection_t {
    float flLeft, flRight;
    float flTop, flBottom;
};

struct OverlayRay_t {
    HmdVector3_t vSource;
    HmdVector3_t vDirection;
    ETrackingUniverseOrigin eOrigin;
};

struct OverlayIntersection_t {
    HmdVector3_t vPoint;
    HmdVector3_t vNormal;
    HmdVector2_t vUV;
    float flDistance;
};

enum EOverlayMaskShape : uint32_t {
    OverlayMaskShape_Rectangle = 0,
    OverlayMaskShape_Circle = 1,
};

/// A part of an overlay that the laser pointer can hit, in mouse units.
struct OverlayMaskPrimitive_t {
    EOverlayMaskShape eShape;
    float x, y; ///< A rectangle's top left corner, or a circle's centre.
    float flWidthOrRadius;
    float flHeight;
};
static_assert(sizeof(OverlayMaskPrimitive_t) == 20);

enum EKeyboardInputMode : uint32_t {
    KeyboardInputMode_Normal = 0,
    KeyboardInputMode_Password = 1,
};

enum EKeyboardLineMode : uint32_t {
    KeyboardLineMode_Single = 0,
    KeyboardLineMode_Multiple = 1,
};

enum EKeyboardFlags : uint32_t {
    KeyboardFlag_SendCharacters = 1, ///< The character events carry what was typed.
    KeyboardFlag_Modal = 2,
};

/// 0 to 3 are the button that was pressed.
enum EMessageOverlayResponse : uint32_t {
    MessageOverlayResponse_Button0 = 0,
    MessageOverlayResponse_Button1 = 1,
    MessageOverlayResponse_Button2 = 2,
    MessageOverlayResponse_Button3 = 3,
    MessageOverlayResponse_NoClientOverlay = 5,
};

/// Clicks of the laser pointer's controller; other values do nothing.
enum ELaserMouseHapticPreset : uint32_t {
    LaserMouseHapticPreset_Light = 1,
    LaserMouseHapticPreset_Medium = 3,
    LaserMouseHapticPreset_Faint = 4,
    LaserMouseHapticPreset_Strong = 5,
};

} // namespace vr
