/// What the laser mouse keeps of the overlays it can point at, and of each of its two pointers.
/// Everything is in standing space and belongs to the thread of the system layer's input work.
#pragma once

#include "tandril/events.h"
#include "tandril/eventtypes.h"
#include "tandril/inputtypes.h"
#include "vrcommon/math/curvedpanel.h"
#include "vrcommon/math/oneeurofilter.h"
#include "vrcommon/math/vector.h"

#include <array>
#include <string>

namespace sg {
class CMountedSceneGraph;
class CTint;
class CTransform;
} // namespace sg

struct LaserRay_t {
    vr::HmdVector3_t vOrigin{};
    vr::HmdVector3_t vDirection{{0, 0, -1}};
};

/// An overlay as one panel shows it, copied at the start of a frame.
struct LaserHitTestOverlay_t {
    uint32_t unPanelId = 0; ///< Finds the same panel again in later frames.
    vr::VROverlayHandle_t ulOverlay = 0;
    vr::HmdVector2_t vMouseScale{{1, 1}};
    CurvedPanel geometry; ///< Its bounds are the geometry's texture bounds.
    std::string sCursorOwningOverlayKey;
    std::string sCursorMountableId;
    int32_t nFilterMode = 0; ///< 1 unfiltered, 2 with a livelier beta, else normal.
    vr::VRTextureBounds_t textureBounds = vr::k_fullTextureBounds;
    uint32_t unMaskPrimitiveCount = 0;
    std::array<vr::OverlayMaskPrimitive_t, vr::k_unMaxOverlayMaskPrimitives> maskPrimitives{};

    bool bSendsDiscreteScroll = false;
    bool bSendsSmoothScroll = false;
    bool bSendsTouchpad = false;
    bool bScrollable = false;
    bool bShowsIntersection = true;
    bool bModal = false;
    bool bAllowsInputCapture = false;
    bool bHideLaserWhenClicking = false;
    bool bGrabHandle = false;
    bool bClickStabilization = false;
    bool bMultiCursor = false;
    bool bKeyboard = false;
    uint32_t unInternalFlags = 0; ///< Bit 0 whitens the beam.
};

/// One ray against one overlay.
struct LaserHitInfo_t {
    vr::HmdVector3_t vPoint{};
    float flDistance = 5; ///< Metres; 5 when the ray misses the surface.
    bool bMeetsSurface = false;
    float u = 0, v = 0;        ///< Within the overlay's texture bounds, with v down.
    vr::HmdVector3_t vRight{}; ///< Along the surface, in the overlay's own space.
    vr::HmdVector3_t vUp{};
};

struct MagnetismLock_t {
    bool bLocked = false;
    bool bEngaged = false; ///< No new lock starts until the action is let go.
    double flLockTime = 0;
    vr::HmdVector2_t vLockUV{};
};

/// An overlay and the panel that shows it; all zero for none.
struct LaserOverlayRef_t {
    vr::VROverlayHandle_t ulOverlay = 0;
    uint32_t unPanelId = 0;
};

struct LaserPointer_t {
    const char* pchName = "";
    uint32_t unCursorIndex = 0;
    vr::VROverlayHandle_t ulCursorOverlay = 0;
    LaserOverlayRef_t held;  ///< Got the last button press, and keeps it until the release.
    LaserOverlayRef_t focus; ///< Under the pointer.
    bool bFocusScrollable = false;
    bool bSendsDiscreteScroll = false; ///< What the focus asks for in this frame.
    bool bSendsSmoothScroll = false;
    bool bCleanMiss = true; ///< A click with nothing hovered is a click on nothing.
    vr::VROverlayHandle_t ulModalAtPress = 0; ///< The modal overlay when a press began on nothing.
    MagnetismLock_t lock;
    uint64_t ulPlacementKey = 0;
    vr::TrackedDeviceIndex_t unDeviceIndex = vr::k_unTrackedDeviceIndexInvalid;
    vr::HmdVector2_t vLastUV{};
    LaserRay_t ray; ///< Of this frame, before filtering.
    COneEuroFilter filterU{1, 0.007f, 1};
    COneEuroFilter filterV{1, 0.007f, 1};

    // Nodes of the pointer's own scene graph, which the laser mouse keeps alive.
    sg::CTransform* pBeamTransform = nullptr;
    sg::CTint* pBeamTint = nullptr;
    sg::CTransform* pCursorTransform = nullptr;
    sg::CTint* pCursorTint = nullptr;
    sg::CMountedSceneGraph* pCursorMount = nullptr;
};

/// A mouse event as it went to an overlay, for the scene graphs' own panels.
struct LaserMouseEvent_t {
    vr::VREvent_t event{};
    uint32_t unPanelId = 0;
    vr::HmdVector3_t vHitPoint{};
    vr::HmdVector3_t vRayOrigin{};
};
