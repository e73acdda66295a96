// The laser mouse's geometry: the overlays that can be hit, the pointers' rays, what each points
// at, the smoothing and the stabilising of the texture coordinates, and the beam and the cursor.

#include "scenemixer/scenegraph/nodes/panelnodes.h"
#include "scenemixer/scenegraph/nodes/statenodes.h"
#include "scenemixer/scenegraph/nodes/transformnodes.h"
#include "scenemixer/systemlayer/lasermouse.h"
#include "scenemixer/systemlayer/lasermouseactions.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcore/assert.h"
#include "vrcore/md5.h"

#include <cfloat>
#include <cmath>

using namespace vr;

namespace {

constexpr float k_flMissDistance = 5;
// FindIntersectedOverlay uses this spread to tell a near miss from a clean one. Each diagonal
// offset is k times the square root of 2 long, here about 0.0523, so the test rays lean about 3
// degrees from a unit direction.
constexpr float k_flNearMissSpread = 0.03700711f;
// Height in metres above the floor at which PlaceBeamAndCursor cuts off an upward beam that hits
// nothing.
constexpr float k_flCeilingHeight = 2.7f;
// A press that comes within this time of the stored lock time may take up the old lock point
// again; see ApplyMagnetism.
constexpr double k_flRecentLockSeconds = 0.5;

} // namespace

// Returns four directions on the diagonals around vDirection, which must have unit length for k to
// mean a fixed angle. The results are slightly longer than 1 and are not normalised;
// IntersectHitTestOverlay allows for that when it computes distances.
std::array<HmdVector3_t, 4> CLaserMouse::GetSpreadDirections(const HmdVector3_t& vDirection,
                                                             float k) {
    // The cross product with a parallel reference vanishes and cannot be normalised, so a nearly
    // vertical direction is crossed with the z axis instead of the y axis.
    const HmdVector3_t vReference =
        std::abs(vDirection.v[1]) >= 0.99f ? HmdVector3_t{{0, 0, 1}} : HmdVector3_t{{0, 1, 0}};
    const HmdVector3_t s = Vector_Normalize(Vector_Cross(vDirection, vReference));
    const HmdVector3_t t = Vector_Normalize(Vector_Cross(vDirection, s));
    return {vDirection + (s + t) * k, vDirection - (s + t) * k, vDirection + (s - t) * k,
            vDirection - (s - t) * k};
}

namespace {

/// The rotation that takes one unit direction onto another.
HmdMatrix34_t RotationBetween(const HmdVector3_t& vFrom, const HmdVector3_t& vTo) {
    // Both inputs must be unit vectors: the cross product gives the axis, and the dot product the
    // cosine of the angle.
    const HmdVector3_t vAxis = Vector_Cross(vFrom, vTo);
    // Rounding can push the dot product of two unit vectors just past 1, for which acos would
    // return NaN; hence the clamp.
    const float flAngle = std::acos(std::clamp(Vector_Dot(vFrom, vTo), -1.0f, 1.0f));
    // An axis this short cannot be normalised reliably. It is the usual case when smoothing left
    // the ray where it was, and the beam then keeps the pose's own rotation.
    if (Vector_Length(vAxis) < 1e-6f)
        return k_identityMatrix34;
    return AxisAngleToMatrix34(Vector_Normalize(vAxis), flAngle);
}

// The hit's right and up vectors are in the panel's own space, so their cross product is turned by
// the panel's pose. The pose may carry scale, which the normalisation removes.
HmdVector3_t WorldNormal(const CurvedPanel& geometry, const LaserHitInfo_t& hit) {
    return Vector_Normalize(
        Matrix34_TransformDirection(geometry.pose, Vector_Cross(hit.vRight, hit.vUp)));
}

// Quintic ease from 0 to 1 with zero slope and zero curvature at both ends, so the cursor starts
// and stops following without a jerk. For example, 0.25 gives about 0.104 and 0.5 gives 0.5. The
// input must already be within 0 to 1.
float SmoothStep5(float t) {
    return t * t * t * (t * (6 * t - 15) + 10);
}

} // namespace

// Starts a new list. m_bWantsLaser has to be reset here because AddHitTestOverlay can set it but
// does not clear it. Record pointers obtained from the old list are invalid afterwards.
void CLaserMouse::ClearHitTestOverlays() {
    m_hitTestOverlays.clear();
    m_bWantsLaser = false;
}

// Adds one record that combines the panel's settings with the overlay's shared state. The order of
// calls matters: FindNearestOverlay walks the list backwards, so of two records at equal distance
// the later one wins. Adding a record can move the others in memory, so no record pointer may be
// kept across a call.
void CLaserMouse::AddHitTestOverlay(uint32_t unSlot, const SystemLayerSharedState_t& state,
                                    const SGPanelRenderEntry& item) {
    const sg::CPanel& panel = *item.pPanel;
    // The slot indexes the shared arrays below, so it is checked before either is read.
    if (unSlot >= k_unMaxOverlayCount)
        return;
    const SystemLayerOverlay_t& overlay = state.overlays[unSlot];
    const SystemLayerOverlayKey_t& key = state.overlayKeys[unSlot];
    // A panel that takes no input gets no record at all; the ray passes through it to whatever
    // lies behind.
    if (!panel.m_bInteractive || overlay.eInputMethod == VROverlayInputMethod_None)
        return;
    // The laser takes the input from the scene application: the flag is read as its owner set it.
    if (!panel.m_bRequiresLaser &&
        (panel.m_bMakeOverlaysInteractiveIfVisible ||
         state.OverlayFlagsAsSet(unSlot) & VROverlayFlags_MakeOverlaysInteractiveIfVisible))
        m_bWantsLaser = true;

    const VROverlayHandle_t ulOverlay = MakeOverlayHandle(key.unSerial, unSlot);
    LaserHitTestOverlay_t& record = m_hitTestOverlays.emplace_back();
    record.unPanelId = panel.m_SGID;
    record.ulOverlay = ulOverlay;
    record.vMouseScale = key.vMouseScale;
    record.geometry = item.geometry;
    record.sCursorOwningOverlayKey = panel.m_sCursorOwningOverlayKey;
    record.sCursorMountableId = panel.m_sCursorMountableId;
    record.nFilterMode = panel.m_nLaserMouseFiltering;
    record.textureBounds = item.geometry.bounds;
    // The count comes from shared state, so it is capped at the array's capacity.
    // IntersectHitTestOverlay later takes that many primitives from the array without another
    // check.
    record.unMaskPrimitiveCount =
        std::min(overlay.unMaskPrimitiveCount, k_unMaxOverlayMaskPrimitives);
    record.maskPrimitives = overlay.maskPrimitives;

    const auto Has = [&](uint32_t unFlag) { return (overlay.unFlags & unFlag) != 0; };
    // A panel of another overlay's scene passes the scroll events to the overlay's owner; a panel
    // of the overlay's own scene only when it scrolls.
    if (item.ulRootOverlay != ulOverlay || panel.m_bScrollable) {
        record.bSendsDiscreteScroll = Has(VROverlayFlags_SendVRDiscreteScrollEvents);
        record.bSendsSmoothScroll = Has(VROverlayFlags_SendVRSmoothScrollEvents);
        record.bSendsTouchpad = Has(VROverlayFlags_SendVRTouchpadEvents);
    }
    record.bScrollable = panel.m_bScrollable;
    // Either the overlay's flag or the panel's own setting is enough to hide the cursor.
    record.bShowsIntersection =
        !Has(VROverlayFlags_HideLaserIntersection) && !panel.m_bHideLaserIntersection;
    record.bModal = panel.m_bModal;
    record.bAllowsInputCapture = item.bAllowInputCapture;
    record.bHideLaserWhenClicking = panel.m_bHideLaserWhenClicking;
    record.bGrabHandle = panel.m_bIsGrabHandle;
    record.bClickStabilization = Has(VROverlayFlags_EnableClickStabilization);
    record.bMultiCursor = Has(VROverlayFlags_MultiCursor);
    record.bKeyboard = std::ranges::count(state.ulKeyboardOverlays, ulOverlay) > 0;
    record.unInternalFlags = overlay.unInternalFlags;
}

// Tilts the pose about its own x axis, because the rotation is multiplied on the right. The
// property is in degrees and the factor is pi / 180, so an offset of 10 degrees becomes about
// 0.175 radians. If the property cannot be read, the pose is returned unchanged.
HmdMatrix34_t CLaserMouse::TiltLikeHeadset(const HmdMatrix34_t& xfHead) {
    ETrackedPropertyError eError = TrackedProp_Success;
    const float flTilt = vr_internal::VRSystem()->GetFloatTrackedDeviceProperty(
        k_unTrackedDeviceIndex_Hmd, Prop_GazePitchOffsetDegrees_Float, &eError);
    if (eError != TrackedProp_Success)
        return xfHead;
    return xfHead * AxisAngleToMatrix34({{1, 0, 0}}, flTilt * 0.017453292519943295f);
}

// The action tells whether the pointer is active and which device drives it; the position itself
// comes from the caller's poses, so the ray agrees with the rest of the frame. On false, neither
// pose nor punDevice has been written.
bool CLaserMouse::GetPointerPose(HmdMatrix34_t& pose, TrackedDeviceIndex_t* punDevice,
                                 const Poses_t& poses, VRInputValueHandle_t ulDevice) const {
    PoseActionData_t data{};
    IVRInput* pInput = vr_internal::VRInput();
    if (!pInput || m_pActions->ulPointer == 0 ||
        pInput->GetPoseActionDataRelativeToNow(m_pActions->ulPointer, TrackingUniverseStanding, 0,
                                               &data, sizeof(data),
                                               ulDevice) != VRInputError_None ||
        !data.bActive)
        return false;
    const auto origin = Actions_t::GetOriginInfo(data.ulActiveOrigin);
    if (!origin || origin->unDevice == k_unTrackedDeviceIndexInvalid)
        return false;
    // This has to come before the index is used on the pose array. The invalid index was already
    // turned away above without an assertion, as an ordinary case.
    if (origin->unDevice >= k_unMaxTrackedDeviceCount) {
        VR_ASSERT_FAILED("originInfo.trackedDeviceIndex < vr::k_unMaxTrackedDeviceCount");
        return false;
    }
    const TrackedDevicePose_t& device = poses[origin->unDevice];
    HmdMatrix34_t modification = k_identityMatrix34;
    IVRInputInternal* pInternal = vr_internal::VRInputInternal();
    if (!device.bPoseIsValid || !pInternal ||
        !pInternal->GetPoseModification(m_pActions->ulPointer, &modification, ulDevice))
        return false;

    // The modification is applied in the device's own space, so it must stand on the right of the
    // tracked pose.
    pose = device.xfDeviceToAbsoluteTracking * modification;
    if (origin->unDevice == k_unTrackedDeviceIndex_Hmd)
        pose = TiltLikeHeadset(pose);
    // Callers that do not need the device may pass null.
    if (punDevice)
        *punDevice = origin->unDevice;
    return true;
}

// Returns whether the ray hits a part of the panel that takes input, but fills hit either way.
// ChooseTarget relies on this: a held panel stays the target after the ray has left its edges, and
// then uses bMeetsSurface and the coordinates from a call that returned false.
bool CLaserMouse::IntersectHitTestOverlay(const LaserHitTestOverlay_t& record,
                                          const LaserRay_t& ray, LaserHitInfo_t& hit) {
    // Clears what an earlier test left behind, since callers pass the same struct for several
    // records.
    hit = {};
    const auto found =
        SharedOverlay_ComputeIntersection(record.geometry, ray.vOrigin, ray.vDirection);
    // Set as soon as the surface is met, even outside the panel's edges, so it says less than a
    // return value of true.
    hit.bMeetsSurface = found.has_value();
    // The intersection is given in multiples of the direction's length. Multiplying by that length
    // yields metres: a direction 2 long that meets the panel at 1.5 is 3 metres away.
    if (found)
        hit.flDistance = found->flDistance * Vector_Length(ray.vDirection);
    hit.vPoint = ray.vOrigin + Vector_Normalize(ray.vDirection) * hit.flDistance;

    // The remapping below divides by the extent of the bounds, so an empty extent has to leave
    // first.
    const VRTextureBounds_t& bounds = record.textureBounds;
    if (bounds.uMax == bounds.uMin || bounds.vMax == bounds.vMin)
        return false;
    if (found) {
        // Rescales from the texture to the visible part of it. With bounds from 0.25 to 0.75, a
        // texture coordinate of 0.3 becomes 0.1. Flipped bounds work too: from 1 to 0, a
        // coordinate of 0.2 becomes 0.8.
        hit.u = (found->vTextureCoordinates.v[0] - bounds.uMin) / (bounds.uMax - bounds.uMin);
        hit.v = (found->vTextureCoordinates.v[1] - bounds.vMin) / (bounds.vMax - bounds.vMin);
        hit.vRight = found->vRight;
        hit.vUp = found->vUp;
    }
    if (!found || !found->bInside || hit.u < 0 || hit.u > 1 || hit.v < 0 || hit.v > 1)
        return false;
    // Without mask primitives the whole panel takes input. Otherwise the point is first scaled to
    // the overlay's mouse units: u = 0.5 with a scale of 1920 is tested at 960.
    return record.unMaskPrimitiveCount == 0 ||
           IsPointInMaskPrimitives(
               hit.u * record.vMouseScale.v[0], hit.v * record.vMouseScale.v[1],
               std::span(record.maskPrimitives).first(record.unMaskPrimitiveCount));
}

// With bTakeNearest off, the search stops at the first record hit, which is enough to learn
// whether anything is there. pHit is written when a record is hit and is left alone on a complete
// miss. The result points into m_hitTestOverlays and lasts until that list changes.
const LaserHitTestOverlay_t* CLaserMouse::FindNearestOverlay(const LaserRay_t& ray,
                                                             bool bTakeNearest,
                                                             bool bMultiCursorOnly,
                                                             LaserHitInfo_t* pHit) const {
    const LaserHitTestOverlay_t* pBest = nullptr;
    float flBest = FLT_MAX;
    for (auto it = m_hitTestOverlays.rbegin(); it != m_hitTestOverlays.rend(); ++it) {
        if (bMultiCursorOnly && !it->bMultiCursor)
            continue;
        LaserHitInfo_t hit;
        // The strict comparison lets the record added later keep its place when distances are
        // equal. Written as a negation, it also rejects a distance that is NaN.
        if (!IntersectHitTestOverlay(*it, ray, hit) || !(hit.flDistance < flBest))
            continue;
        flBest = hit.flDistance;
        pBest = &*it;
        if (pHit)
            *pHit = hit;
        if (!bTakeNearest)
            break;
    }
    return pBest;
}

// pbExact has three outcomes: true on a direct hit, false when just a spread ray hits, and
// untouched when all miss. The caller must therefore set it beforehand. A near miss still returns
// null, and passing null for pbExact skips the spread rays.
const LaserHitTestOverlay_t* CLaserMouse::FindIntersectedOverlay(const LaserRay_t& ray,
                                                                 bool bMultiCursorOnly,
                                                                 LaserHitInfo_t* pHit,
                                                                 bool* pbExact) const {
    if (const auto* pFound = FindNearestOverlay(ray, true, bMultiCursorOnly, pHit)) {
        if (pbExact)
            *pbExact = true;
        return pFound;
    }
    if (!pbExact)
        return nullptr;
    // One hit among the four rays settles the question, so neither the nearest record nor its hit
    // details are asked for.
    for (const HmdVector3_t& vDirection : GetSpreadDirections(ray.vDirection, k_flNearMissSpread)) {
        if (FindNearestOverlay({ray.vOrigin, vDirection}, false, bMultiCursorOnly, nullptr)) {
            *pbExact = false;
            break;
        }
    }
    return nullptr;
}

// Picks two records: pHovered, which gets the input, and pDrawn, where the beam ends. They differ
// when a modal panel blocks the input or when the ray runs just past the capturing panel. A held
// panel comes first, then the modal one, then the capturing one; with no capture that applies to
// this pointer, the whole list is searched.
CLaserMouse::PointerTarget_t CLaserMouse::ChooseTarget(LaserPointer_t& pointer,
                                                       const LaserRay_t& ray,
                                                       const HitTestRecords_t& records) const {
    const bool bPrimary = pointer.unCursorIndex == 0;
    // Sets the value that stands if the search below finds nothing, not even nearby. For the
    // primary pointer with a modal panel open, it is true if that panel was already the modal one
    // at the press.
    pointer.bCleanMiss =
        !(bPrimary && records.pModal) || records.pModal->ulOverlay == pointer.ulModalAtPress;

    PointerTarget_t target;
    const auto HitsRecord = [&](const LaserHitTestOverlay_t& record) {
        return IntersectHitTestOverlay(record, ray, target.hit);
    };
    if (records.pHeld) {
        // The result is ignored on purpose: a held panel remains the target when the ray slides
        // off it, so a drag can continue past the edge. The call is needed to fill target.hit.
        HitsRecord(*records.pHeld);
        target.pHovered = target.pDrawn = records.pHeld;
    } else if (!records.pCapture || (!bPrimary && !records.pCapture->bMultiCursor)) {
        // Pointers other than the primary one are limited to overlays that accept several cursors.
        // They also come here when the capturing overlay does not accept them.
        target.pHovered = target.pDrawn =
            FindIntersectedOverlay(ray, !bPrimary, &target.hit, &pointer.bCleanMiss);
    } else if (records.pModal && HitsRecord(*records.pModal)) {
        target.pHovered = target.pDrawn = records.pModal;
    } else if (HitsRecord(*records.pCapture)) {
        target.pHovered = target.pDrawn = records.pCapture;
    } else {
        // The ray missed the capturing panel, so a cone around it is tried. A pointer that wavers
        // at the panel's edge then does not count as having left it.
        LaserHitInfo_t spreadHit;
        const auto directions = GetSpreadDirections(ray.vDirection, k_flCaptureSpread);
        const bool bNearCapture = std::ranges::any_of(directions, [&](const HmdVector3_t& d) {
            return IntersectHitTestOverlay(*records.pCapture, {ray.vOrigin, d}, spreadHit);
        });
        if (bNearCapture) {
            // No near-miss flag is passed, so bCleanMiss keeps the value set at the top.
            target.pHovered = target.pDrawn =
                FindIntersectedOverlay(ray, false, &target.hit, nullptr);
            if (!target.pDrawn) {
                // The beam still ends on the capturing panel's surface although nothing is
                // hovered. Because pDrawn is set, UpdatePointer does not take this as leaving the
                // capture.
                HitsRecord(*records.pCapture);
                target.pDrawn = records.pCapture;
            }
        }
    }
    // An open modal panel takes the input away from other panels, grab handles excepted. pDrawn
    // stays set, so the beam still ends on the blocked panel. A held panel is exempt, so a drag in
    // progress goes on.
    if (!records.pHeld && records.pModal && target.pHovered && target.pHovered != records.pModal &&
        !target.pHovered->bGrabHandle)
        target.pHovered = nullptr;
    return target;
}

// Smooths u and v with one filter each. Mode 1 bypasses the filters; mode 2 multiplies beta by 75,
// so the cutoff rises much faster with speed and quick movements lag less.
HmdVector2_t CLaserMouse::FilterUV(LaserPointer_t& pointer, const LaserHitTestOverlay_t& record,
                                   TrackedDeviceIndex_t unDevice, double flNow, HmdVector2_t uv) {
    if (!ReadLaserBoolSetting("input", "overlayFilteringEnabled") || record.nFilterMode == 1)
        return uv;
    const float flMinCutoff = ReadLaserFloatSetting("input", "overlayFilteringMinCutoff");
    const float flBeta =
        ReadLaserFloatSetting("input", "overlayFilteringBeta") * (record.nFilterMode == 2 ? 75 : 1);
    const float flDerivativeCutoff = ReadLaserFloatSetting("input", "overlayFilteringDerivCutoff");
    for (COneEuroFilter* pFilter : {&pointer.filterU, &pointer.filterV}) {
        pFilter->SetParameters(flMinCutoff, flBeta, flDerivativeCutoff);
        // The pointer still holds the key and device of its previous update, because UpdatePointer
        // stores the new ones at its end. If either differs, the filter's history belongs to
        // another surface or hand and would drag the cursor across, so it is dropped.
        if (ComputePlacementKey(&record) != pointer.ulPlacementKey ||
            unDevice != pointer.unDeviceIndex)
            pFilter->Reset();
    }
    const double flSeconds = flNow - m_flPreviousFrameTime;
    // A cutoff of 0, which is also what a missing setting reads as, turns the smoothing off.
    // Without elapsed time there is no usable rate for the division below.
    if (flMinCutoff <= 0 || !(flSeconds > 0))
        return uv;
    const auto flRate = static_cast<float>(1 / flSeconds);
    return {{pointer.filterU.Filter(flRate, uv.v[0]), pointer.filterV.Filter(flRate, uv.v[1])}};
}

// Sends the event to the overlay and also queues it with the other mouse events. The position is
// in 0 to 1 coordinates, unlike the move events, which are scaled to the overlay's mouse units.
void CLaserMouse::SendLockEvent(EVREventType eType, const LaserPointer_t& pointer,
                                VROverlayHandle_t ulOverlay, const HmdVector2_t& uv) {
    VREvent_t event{.eType = eType, .unDeviceIndex = k_unTrackedDeviceIndexInvalid};
    event.data.mouse = {uv.v[0], uv.v[1], VRMouseButton_Left, pointer.unCursorIndex};
    vr_internal::SceneMixerSystemInternal()->PostOverlayEvent(ulOverlay, event);
    m_mouseEvents.push_back({.event = event});
}

// Holds the cursor near the point where the lock action was pressed, so that a click does not
// slip. bEngaged lasts until the action is released, while bLocked ends as soon as the cursor
// leaves the radius; a held action thus cannot lock twice. Needs both pHovered and pDrawn to be
// set.
HmdVector2_t CLaserMouse::ApplyMagnetism(double flNow, VRInputValueHandle_t ulDevice,
                                         LaserPointer_t& pointer, const PointerTarget_t& target,
                                         const LaserRay_t& ray, HmdVector2_t uv) {
    MagnetismLock_t& lock = pointer.lock;
    const LaserHitTestOverlay_t& hovered = *target.pHovered;
    DigitalActionData_t action{};
    if (!Actions_t::ReadDigital(m_pActions->ulLockMousePosition, ulDevice, action))
        return uv;

    bool bNewLock = false, bRecent = false;
    if (hovered.bClickStabilization && action.bState && !lock.bEngaged) {
        SendLockEvent(VREvent_LockMousePosition, pointer, hovered.ulOverlay, uv);
        lock.bLocked = lock.bEngaged = bNewLock = true;
        // The lock time is not renewed by a recent press, so the window runs from the first one.
        // After a press at 10.0 seconds, one at 10.3 is recent, but one at 10.6 starts afresh
        // although it follows the second by 0.3.
        bRecent = lock.flLockTime > 0 && flNow - lock.flLockTime < k_flRecentLockSeconds;
        if (!bRecent)
            lock.flLockTime = flNow;
    } else if (action.bState) {
        // The action is held, but the lock has already been broken or this overlay does not use
        // stabilisation.
        if (!lock.bLocked)
            return uv;
    } else {
        if (lock.bLocked)
            SendLockEvent(VREvent_UnlockMousePosition, pointer, hovered.ulOverlay, uv);
        lock.bLocked = lock.bEngaged = false;
        return uv;
    }

    const CurvedPanel& geometry = target.pDrawn->geometry;
    const HmdVector3_t vNormal = WorldNormal(geometry, target.hit);
    // Negative when the ray meets the side the normal points out of: -1 head on, -0.5 at 60
    // degrees from the normal.
    const float flFacing = Vector_Dot(vNormal, Vector_Normalize(ray.vDirection));
    // The radius grows with distance and slant, as the movement caused by a shaking hand does. At
    // 2 metres, a setting of 0.05 and a facing of -0.5, it is 2 * 0.05 * 2 = 0.2 metres.
    const float flRadius = Vector_Distance(target.hit.vPoint, ray.vOrigin) *
                           ReadLaserFloatSetting("input", "overlayMagnetismLockDistance") *
                           (flFacing != 0 ? -1 / flFacing : 0);
    // The lengths of the pose's columns are its scale, so these are the panel's extents in the
    // world.
    const float flWidth = Vector_Length(Matrix34_GetColumn(geometry.pose, 0)) * geometry.flWidth;
    const float flHeight = Vector_Length(Matrix34_GetColumn(geometry.pose, 1)) * geometry.flHeight;
    // Distances in u and v cannot be compared directly on a panel that is not square. At 2 by 1
    // metres, a step of 0.1 is 0.2 metres across but 0.1 metres up.
    const auto InMetres = [&](const HmdVector2_t& point) {
        const HmdVector2_t inGeometry = ToOverlayUV(hovered, point);
        return HmdVector2_t{{inGeometry.v[0] * flWidth, inGeometry.v[1] * flHeight}};
    };
    const float flDistance = Vector_Distance(InMetres(lock.vLockUV), InMetres(uv));

    float flRatio = 0;
    if (bNewLock) {
        // A quick second press keeps the old lock point if the cursor is still within two radii of
        // it, so both presses of a double click land on the same spot.
        if (!(bRecent && flDistance <= 2 * flRadius))
            lock.vLockUV = uv;
    } else {
        // A radius that is zero or negative holds nothing; the 2 stands for any ratio beyond 1 and
        // ends the lock below.
        flRatio = flRadius > 0 ? flDistance / flRadius : 2;
        if (flRatio > 1) {
            SendLockEvent(VREvent_UnlockMousePosition, pointer, hovered.ulOverlay, uv);
            // bEngaged stays true here, which prevents a new lock until the action has been
            // released.
            lock.bLocked = false;
            return uv;
        }
    }
    const float flDeadZone = ReadLaserFloatSetting("input", "overlayMagnetismDeadZone");
    if (m_bDebug)
        DrawMagnetismDebug(hovered, lock.vLockUV, flRadius);
    if (flRatio < flDeadZone)
        return lock.vLockUV;
    // Beyond the dead zone the cursor moves gradually from the lock point to the real one. With a
    // dead zone of 0.5, a ratio of 0.75 gives t = 0.5 and places it halfway. At a ratio of 1 it
    // has reached the real point, so breaking the lock causes no jump.
    const float t = std::clamp((flRatio - flDeadZone) / (1 - flDeadZone), 0.0f, 1.0f);
    return lock.vLockUV + (uv - lock.vLockUV) * SmoothStep5(t);
}

// Goes from 0 to 1 across the visible part to the texture, and from there to 0 to 1 across the
// geometry's bounds. With texture bounds from 0.25 to 0.75 and geometry bounds from 0 to 1, 0
// becomes 0.25. Equal bounds, as AddHitTestOverlay sets them, leave the value as it is.
HmdVector2_t CLaserMouse::ToOverlayUV(const LaserHitTestOverlay_t& record, const HmdVector2_t& uv) {
    const VRTextureBounds_t& tex = record.textureBounds;
    const VRTextureBounds_t& geo = record.geometry.bounds;
    const auto Map = [](float x, float flMin, float flMax, float flGeoMin, float flGeoMax) {
        return flGeoMax == flGeoMin
                   ? 0
                   : ((flMax - flMin) * x + flMin - flGeoMin) / (flGeoMax - flGeoMin);
    };
    return {{Map(uv.v[0], tex.uMin, tex.uMax, geo.uMin, geo.uMax),
             Map(uv.v[1], tex.vMin, tex.vMax, geo.vMin, geo.vMax)}};
}

// Another overlay, or a change in its bounds, mouse scale or geometry including the pose, gives a
// different key, which makes FilterUV start over. No record gives 0.
uint64_t CLaserMouse::ComputePlacementKey(const LaserHitTestOverlay_t* pRecord) {
    if (!pRecord)
        return 0;
    return MD5Key(pRecord->ulOverlay, pRecord->textureBounds, pRecord->vMouseScale,
                  pRecord->geometry);
}

// Runs one pointer through a frame: pose, target, focus, smoothing, magnetism, events, then beam
// and cursor. The order matters, since the events carry the settled position and the beam is bent
// towards it.
void CLaserMouse::UpdatePointer(double flNow, LaserPointer_t& pointer, bool bBeamAllowed,
                                bool bClickOutsideAllowed, const Poses_t& poses,
                                const HitTestRecords_t& records,
                                VRInputValueHandle_t* pulHandedBack) {
    const VRInputValueHandle_t ulDevice = DeviceOf(pointer);
    HmdMatrix34_t pose = k_identityMatrix34;
    TrackedDeviceIndex_t unDevice = k_unTrackedDeviceIndexInvalid;
    if (ulDevice == 0 || !GetPointerPose(pose, &unDevice, poses, ulDevice)) {
        // Without a pose the pointer is hidden and its key and device are cleared, so the filters
        // start afresh when it returns.
        HidePointer(pointer);
        pointer.ulPlacementKey = 0;
        pointer.unDeviceIndex = k_unTrackedDeviceIndexInvalid;
        return;
    }
    // Tracked devices point along their negative z axis. pointer.ray keeps this raw ray, while the
    // local copy may be redirected below; PlaceBeamAndCursor needs both.
    pointer.ray = {Matrix34_GetTranslation(pose), -Matrix34_GetColumn(pose, 2)};
    LaserRay_t ray = pointer.ray;

    PointerTarget_t target = ChooseTarget(pointer, ray, records);
    UpdateFocus(pointer, target.pHovered);

    if (const LaserHitTestOverlay_t* pHovered = target.pHovered) {
        // A held panel can be a target that the ray no longer meets. The last known coordinates
        // then stand in, so the drag does not jump to a corner.
        HmdVector2_t uv =
            target.hit.bMeetsSurface ? HmdVector2_t{{target.hit.u, target.hit.v}} : pointer.vLastUV;
        // Stored before smoothing and magnetism, so those are not applied twice when the value is
        // used again.
        pointer.vLastUV = uv;
        uv = FilterUV(pointer, *pHovered, unDevice, flNow, uv);
        if (ReadLaserBoolSetting("input", "overlayMagnetismEnabled"))
            uv = ApplyMagnetism(flNow, ulDevice, pointer, target, ray, uv);

        // Aim the ray at the point that the cursor settled on.
        const HmdVector3_t vPoint = Matrix34_GetTranslation(
            CurvedPanel_WorldFrameAt(pHovered->geometry, ToOverlayUV(*pHovered, uv)));
        const LaserRay_t corrected{ray.vOrigin, Vector_Normalize(vPoint - ray.vOrigin)};
        LaserHitInfo_t correctedHit;
        // The settled point may lie where the panel takes no input, such as in a masked-out area.
        // The original ray and hit are then kept, and a lock that led there is ended.
        if (IntersectHitTestOverlay(*pHovered, corrected, correctedHit)) {
            ray = corrected;
            target.hit = correctedHit;
        } else if (pointer.lock.bLocked) {
            SendLockEvent(VREvent_UnlockMousePosition, pointer, pHovered->ulOverlay, uv);
            pointer.lock.bLocked = false;
        }
        if (m_bDebug)
            DrawOverlayDebug(*pHovered, ray, target.hit);

        // Mouse coordinates count from the bottom and v from the top, hence the flip. With a scale
        // of 1920 by 1080, (0.25, 0.25) becomes (480, 810).
        const HmdVector2_t vMouse{
            {uv.v[0] * pHovered->vMouseScale.v[0], (1 - uv.v[1]) * pHovered->vMouseScale.v[1]}};
        QueueMouseEvent(pHovered->ulOverlay, pHovered->unPanelId, VREvent_MouseMove, 0, vMouse,
                        pointer, unDevice, target.hit.vPoint, ray.vOrigin);
        bool bAnyPressed = false;
        // The |= operator evaluates its right side each time, so all three buttons are handled
        // even once one is found pressed.
        for (uint32_t unButton = 0; unButton < 3; ++unButton)
            bAnyPressed |= HandleMouseButton(unButton, poses, pointer, *pHovered, target.hit,
                                             ray.vOrigin, vMouse);
        // Brings the count back in line when the primary pointer reports no pressed button;
        // otherwise a lost release would leave it above zero for good.
        if (pointer.unCursorIndex == 0 && !bAnyPressed && m_unMouseDownCount != 0) {
            LogInfo("Mouse down count is %u but states are all false. What?\n", m_unMouseDownCount);
            m_unMouseDownCount = 0;
        }
        SendButtonActionEvents(*pHovered, ulDevice);
        SendScrollEvents(pointer, *pHovered, *target.pDrawn, ulDevice);
    } else {
        // The call has to run even when the beam is already disallowed, which &= ensures and a
        // short-circuiting && would not.
        bBeamAllowed &=
            HandleClickOnNothing(pointer, ulDevice, records, bClickOutsideAllowed, pulHandedBack);
    }
    // Called with a null target as well, so the touchpad handling also learns that nothing is
    // hovered.
    SendTouchpadEvents(target.pHovered, ulDevice, flNow);

    // With dismiss-on-click off, the capture ends once the primary pointer leaves it.
    if (pointer.unCursorIndex == 0 && !m_bDismissOnClick && records.pCapture && !target.pDrawn &&
        records.pCapture != records.pHeld && !records.pModal) {
        m_capture = {};
        Deactivate();
        bBeamAllowed = false;
    }
    // The last argument is also true when both pointers are null; that does no harm, because it is
    // read only once pDrawn is known to be set.
    PlaceBeamAndCursor(pointer, target, pose, ray, bBeamAllowed,
                       records.pCapture && records.pCapture != records.pHeld,
                       records.pHeld == target.pDrawn);
    // Must come after FilterUV has run, which compares these two with the current values.
    pointer.ulPlacementKey = ComputePlacementKey(target.pHovered);
    pointer.unDeviceIndex = unDevice;
}

// Draws the lock radius as a circle of 20 segments, 18 degrees each, in the plane that touches the
// panel at the lock point.
void CLaserMouse::DrawMagnetismDebug(const LaserHitTestOverlay_t& record,
                                     const HmdVector2_t& vLockUV, float flRadius) {
    constexpr int k_nSegments = 20;
    constexpr HmdColor_t k_lockColor{1, 0.8f, 0.1f, 1};
    const HmdMatrix34_t frame =
        CurvedPanel_WorldFrameAt(record.geometry, ToOverlayUV(record, vLockUV));
    const HmdVector3_t vCentre = Matrix34_GetTranslation(frame);
    const HmdVector3_t vRight = Vector_Normalize(Matrix34_GetColumn(frame, 0));
    const HmdVector3_t vUp = Vector_Normalize(Matrix34_GetColumn(frame, 1));
    const auto PointAt = [&](int nSegment) {
        const float flAngle = 2 * 3.14159265f * static_cast<float>(nSegment) / k_nSegments;
        return vCentre + (vRight * std::cos(flAngle) + vUp * std::sin(flAngle)) * flRadius;
    };
    // The last segment ends at point 20, a full turn, which closes the circle.
    for (int nSegment = 0; nSegment < k_nSegments; ++nSegment)
        m_debugLines.AddLine(PointAt(nSegment), PointAt(nSegment + 1), k_lockColor, false);
}

void CLaserMouse::DrawOverlayDebug(const LaserHitTestOverlay_t& record, const LaserRay_t& ray,
                                   const LaserHitInfo_t& hit) {
    constexpr HmdColor_t k_rayColor{1, 0.2f, 0.2f, 1};
    constexpr HmdColor_t k_outlineColor{0.2f, 1, 0.2f, 1};
    constexpr HmdColor_t k_normalColor{0.2f, 0.4f, 1, 1};
    m_debugLines.AddLine(ray.vOrigin, hit.vPoint, k_rayColor);
    // The first corner is repeated so that four lines close the outline. They run straight between
    // the corners, even on a curved panel.
    const HmdVector2_t corners[] = {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}, {{0, 0}}};
    for (size_t i = 0; i + 1 < std::size(corners); ++i) {
        m_debugLines.AddLine(
            Matrix34_GetTranslation(CurvedPanel_WorldFrameAt(record.geometry, corners[i])),
            Matrix34_GetTranslation(CurvedPanel_WorldFrameAt(record.geometry, corners[i + 1])),
            k_outlineColor);
    }
    m_debugLines.AddRay(hit.vPoint, WorldNormal(record.geometry, hit), 0.1f, k_normalColor);
}

// The beam always starts along pointer.ray's origin but points along finalRay, so it meets the
// smoothed cursor rather than the spot the hand aims at.
void CLaserMouse::PlaceBeamAndCursor(LaserPointer_t& pointer, const PointerTarget_t& target,
                                     const HmdMatrix34_t& pose, const LaserRay_t& finalRay,
                                     bool bBeamAllowed, bool bCaptureRecord, bool bHeldRecord) {
    // Dims the beams of all pointers but the primary one to 45 percent.
    const float w = pointer.unCursorIndex == 0 ? 1.0f : 0.45f;
    const LaserHitTestOverlay_t* pDrawn = target.pDrawn;
    float flLength = 0;
    HmdColor_t tint{};
    if (pDrawn) {
        flLength = std::max(0.0f, Vector_Distance(target.hit.vPoint, finalRay.vOrigin));
        // The near-white tint needs the panel to be hovered as well as flagged. A panel that is
        // drawn to but blocked by a modal one gets the blue tint.
        tint = target.pHovered == pDrawn && pDrawn->unInternalFlags & 1
                   ? HmdColor_t{0.9f * w, 0.9f * w, 0.9f * w, 1}
                   : HmdColor_t{0.2f * w, 0.7f * w, w, 1};
    } else {
        // With nothing to end on, the beam is a short stub during a capture, 5 metres for the
        // primary pointer otherwise, and 0.35 metres for the others.
        flLength = bCaptureRecord ? 0.25f : pointer.unCursorIndex == 0 ? 5.0f : 0.35f;
        tint = {0.05f * w, 0.175f * w, 0.25f * w, 1};
        const HmdVector3_t n = Vector_Normalize(pointer.ray.vDirection);
        const float y = pointer.ray.vOrigin.v[1];
        // Stops the beam at the floor, y = 0: from 1.5 metres up with a slope of -0.5, it is at
        // most 3 metres long. The ceiling test below does the same upwards.
        if (y > 0 && n.v[1] < 0)
            flLength = std::min(flLength, -y / n.v[1]);
        if (y < k_flCeilingHeight && n.v[1] > 0)
            flLength = std::min(flLength, (k_flCeilingHeight - y) / n.v[1]);
    }
    const bool bCustomCursor =
        pDrawn && !pDrawn->sCursorOwningOverlayKey.empty() && !pDrawn->sCursorMountableId.empty();

    // Being drawn to is not enough: a held panel can be the target while the ray misses its
    // surface, and then there is no point to put a cursor on.
    const bool bShowCursor = pDrawn && target.hit.bMeetsSurface && pDrawn->bShowsIntersection &&
                             !(bHeldRecord && pDrawn->bHideLaserWhenClicking);
    pointer.pCursorTransform->m_bVisible = bShowCursor;
    if (bShowCursor) {
        const HmdVector3_t vNormal = WorldNormal(pDrawn->geometry, target.hit);
        const HmdVector3_t vRight =
            Vector_Normalize(Matrix34_TransformDirection(pDrawn->geometry.pose, target.hit.vRight));
        const HmdVector3_t vUp =
            Vector_Normalize(Matrix34_TransformDirection(pDrawn->geometry.pose, target.hit.vUp));
        // The cursor grows with distance to stay about equally large to the eye, but within
        // limits: 2 metres gives a scale of 2, 0.3 metres gives 0.75. An overlay's own cursor
        // keeps its size.
        const float flScale = bCustomCursor ? 1 : std::clamp(flLength, 0.75f, 5.0f);
        // The shift of 1 millimetre along the normal keeps the cursor from lying in the same plane
        // as the panel and flickering against it.
        pointer.pCursorTransform->m_matrix =
            Matrix34_FromColumns(vRight, vUp, vNormal, target.hit.vPoint + vNormal * 0.001f) *
            Matrix34_FromScale({{flScale, flScale, flScale}});
        pointer.pCursorMount->m_sMountableId =
            bCustomCursor ? pDrawn->sCursorMountableId
                          : JoinScopedName("system.standalone", pointer.pchName);
    }
    // Ends the beam short of an overlay's own cursor, for example at 1.8 of 2 metres, so it does
    // not run into it.
    if (bCustomCursor)
        flLength *= 0.9f;

    pointer.pBeamTransform->m_bVisible = flLength > 0 && bBeamAllowed;
    pointer.pBeamTint->m_color = tint;
    // Turning the pose's rotation, rather than building one from the ray alone, keeps the roll of
    // the hand.
    HmdMatrix34_t rotation = RotationBetween(Vector_Normalize(pointer.ray.vDirection),
                                             Vector_Normalize(finalRay.vDirection)) *
                             Matrix34_RemoveScale(pose);
    // The product still contains the device's position, turned about the world's origin. It is
    // cleared so that the ray's origin alone places the beam.
    Matrix34_SetTranslation(rotation, {});
    // Applied from right to left: the model is scaled to 2 millimetres across and to the beam's
    // length, then turned, then moved to the hand.
    pointer.pBeamTransform->m_matrix = Matrix34_FromTranslation(pointer.ray.vOrigin) * rotation *
                                       Matrix34_FromScale({{0.002f, 0.002f, flLength}});
}
