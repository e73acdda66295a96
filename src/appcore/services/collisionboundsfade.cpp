/*
 * Works out, once per Update, how strongly each wall of the play area shows, and writes the
 * strengths to the shared system layer state. Walls are reread when their properties change, then
 * a chain of overrides or else the distance of headset and hands sets a target for each wall.
 * Publish turns targets into shown values, which jump up but fall gradually under the distance
 * rule, and dims walls that have shown for long. In the lists of strengths, element 0 stands for
 * the walls as a whole and element k + 1 for wall k. Timers, histories and shown values live in
 * members, so results depend on earlier calls.
 */
#include "appcore/services/collisionboundsfade.h"

#include "tandril/chaperonesetup.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/vector.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cmath>

using namespace vr;

namespace {

constexpr float k_flPredictionSeconds = 0.2f;
// The time for a fall from 1 to 0. The fall is linear, so a wall at 0.5 is gone after 0.1 seconds.
constexpr float k_flWallFallSeconds = 0.2f; ///< From shown to hidden.
// With the next two values: walls first shown at second 10 start to dim at 13, stand at 0.6 of
// their strength at 14.5 and stay at 0.2 from 16 on.
constexpr double k_flDimAfterSeconds = 3;
constexpr double k_flDimOverSeconds = 3;
constexpr float k_flDimmedShare = 0.2f;
constexpr float k_flNeighbourShare = 0.3f;
constexpr float k_flLeastShareOfBrightest = 0.2f;
/// After the tracking space has been relocalised, every wall shows for so long.
constexpr double k_flRelocalisedSeconds = 2;
/// Once playing outside the play area is allowed, the camera's view fades out over so long.
constexpr double k_flOutsideFadeSeconds = 0.5;

// When a hand comes to count, and stops counting: horizontal metres from the headset, and seconds.
constexpr float k_flHandNear = 1.5f;
// Larger than k_flHandNear on purpose: the gap of 0.1 metres keeps a hand that hovers around one
// limit from switching back and forth.
constexpr float k_flHandAway = 1.6f;
constexpr float k_flHandMoved = 0.1524f; ///< Metres from where it came near.
constexpr double k_flHandSettleSeconds = 1;
constexpr double k_flHandAwaySeconds = 3;

using Wall_t = CollisionBoundsWall_t;

// Leaves out element 1, the height, so a raised or lowered hand is as far from a wall as one at
// floor level.
float HorizontalDistance(const HmdVector3_t& a, const HmdVector3_t& b) {
    return std::hypot(a.v[0] - b.v[0], a.v[2] - b.v[2]);
}

// Wall k runs from the first corner of quad k to that of the next quad; the modulo closes the ring
// from the last to the first. The normal is horizontal: from (0,0,0) to (4,0,0) it is (0,0,1),
// with plane offset 0 and length 4. Corners at the same floor position give a zero normal instead
// of a division by zero.
void MakeWalls(const std::vector<HmdQuad_t>& quads, std::vector<Wall_t>& walls) {
    walls.clear();
    for (size_t k = 0; k < quads.size(); ++k) {
        const HmdVector3_t vA = quads[k].vCorners[0];
        const HmdVector3_t vB = quads[(k + 1) % quads.size()].vCorners[0];
        const float flDx = vB.v[0] - vA.v[0], flDz = vB.v[2] - vA.v[2];
        const float flFloorLength = std::hypot(flDx, flDz);
        const HmdVector3_t vNormal =
            flFloorLength > 0 ? HmdVector3_t{{-flDz / flFloorLength, 0, flDx / flFloorLength}}
                              : HmdVector3_t{};
        walls.push_back({vA, vB, vNormal, -Vector_Dot(vNormal, vA), Vector_Distance(vA, vB)});
    }
}

// Drops the point onto the wall's plane and uses the perpendicular distance if the foot lies
// between the ends, else the nearer end. For a wall from x 0 to 4 at z 0, the point (2, 1) has
// foot (2, 0): 2 + 2 is within 4, so the result is 1. For (5, 1) the sum is 5 + 1, so the end at x
// 4 decides, about 1.41. Both sides of a wall count alike.
float DistanceToWall(const Wall_t& wall, const HmdVector3_t& vPoint) {
    const float flSide = Vector_Dot(wall.vNormal, vPoint) + wall.flPlane;
    const HmdVector3_t vOnPlane = vPoint - wall.vNormal * flSide;
    // The extra millimetre absorbs rounding, since for a foot on the wall the two distances add up
    // to exactly the length.
    if (HorizontalDistance(wall.vB, vOnPlane) + HorizontalDistance(wall.vA, vOnPlane) <=
        wall.flLength + 0.001f)
        return std::fabs(flSide);
    return std::min(HorizontalDistance(wall.vA, vPoint), HorizontalDistance(wall.vB, vPoint));
}

/// The even-odd rule over the walls' first corners, on the floor.
bool IsInside(const std::vector<Wall_t>& walls, const HmdVector3_t& vPoint) {
    bool bInside = false;
    const float flX = vPoint.v[0], flZ = vPoint.v[2];
    for (const Wall_t& wall : walls) {
        const HmdVector3_t &a = wall.vA, &b = wall.vB;
        // The first test passes only if the ends lie on different sides of flZ, so the division
        // below never has a zero divisor. In the square from 0 to 4, the point (1, 1) crosses the
        // edge at x 4 and not the one at x 0: one flip, hence inside.
        if ((a.v[2] > flZ) != (b.v[2] > flZ) &&
            flX < (b.v[0] - a.v[0]) * (flZ - a.v[2]) / (b.v[2] - a.v[2]) + a.v[0])
            bInside = !bInside;
    }
    return bInside;
}

HmdVector3_t PositionOf(const TrackedDevicePose_t& pose) {
    return Matrix34_GetTranslation(pose.xfDeviceToAbsoluteTracking);
}

bool IsHandOrTracker(ETrackedDeviceClass eClass) {
    return eClass == TrackedDeviceClass_Controller || eClass == TrackedDeviceClass_GenericTracker;
}

// Names the two levels that rule a device out, so unknown and the timeout levels count as in use.
bool IsInUse(EDeviceActivityLevel eLevel) {
    return eLevel != DeviceActivityLevel_Idle && eLevel != DeviceActivityLevel_Standby;
}

bool WasRelocalisedJustNow(double flNow) {
    const std::optional<uint64_t> ulTicks = g_chaperonePaths.lastRelocalizationTicks.Read();
    // A missing value or 0 means that no relocalisation has been recorded.
    return ulTicks && *ulTicks != 0 &&
           flNow - TicksToSecondsSinceStart(static_cast<int64_t>(*ulTicks)) <
               k_flRelocalisedSeconds;
}

/// The camera's strength while the headset is outside the play area.
float GetOutsideCameraAlpha(bool bFadeWhileOutside, double flNow) {
    const double flAllowedAt =
        bFadeWhileOutside ? g_chaperonePaths.playingOutsideSeconds.Read().value_or(0) : 0;
    // Covers a missing time and a caller that wants no fade: the camera stays at full strength.
    if (!(flAllowedAt > 0))
        return 1;
    const double flSince = flNow - flAllowedAt;
    // Allowed at second 20, the view has strength 0.8 at 20.1 and 0 from 20.5 on. The cap at 1
    // covers a time that lies ahead of flNow.
    return flSince >= k_flOutsideFadeSeconds
               ? 0.0f
               : static_cast<float>(std::min(1.0, 1 - flSince / k_flOutsideFadeSeconds));
}

} // namespace

// Runs the whole step for one frame. The calls are order-dependent: ReadWalls must succeed before
// anything indexes the walls, and Publish must run before the camera's strength is taken from
// m_output.
void CCollisionBoundsFade::Update(const CollisionBoundsFadeParams_t& params,
                                  ETrackingUniverseOrigin eBoundsMode) {
    if (!ReadWalls())
        return PublishNothing();
    const std::vector<HmdQuad_t>& quads = m_quads;
    std::vector<float>& targets = m_targets;
    targets.assign(quads.size() + 1, 0.0f);
    const double flNow = GetSecondsSinceStart();
    // Two sets of poses: the headset is judged by where it will be, so that walls appear in time,
    // while hands are measured where they are now.
    Poses_t ahead{}, now{};
    m_services.system.GetDeviceToAbsoluteTrackingPose(
        TrackingUniverseStanding, k_flPredictionSeconds, ahead.data(), ahead.size());
    m_services.system.GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, now.data(),
                                                      now.size());

    const bool bHeadValid = now[k_unTrackedDeviceIndex_Hmd].bPoseIsValid;
    const bool bSeatedDwell =
        eBoundsMode == TrackingUniverseSeated && bHeadValid && UpdateSeatedDwell(now, flNow);
    // UpdateHeadsetStationary still sees the previous frame's m_bStationary, as the assignment
    // comes after the call. In other modes, or without a valid head pose, it is not called and the
    // history takes no samples.
    m_bStationary = eBoundsMode == TrackingUniverseStanding && bHeadValid &&
                    UpdateHeadsetStationary(now, flNow);

    // Tells Publish whether the targets come from the distance rule. If not, walls take their
    // targets at once and do not dim.
    bool bComputed = false;
    bool bOutside = false;
    // The first branch that applies wins. A driver's answer outranks even suppression, and a "no"
    // from it hides all walls, which is different from no answer at all.
    if (const std::optional<bool> bDriverShows = GetDriverDecision()) {
        std::fill(targets.begin(), targets.end(), *bDriverShows ? 1.0f : 0.0f);
    } else if (bSeatedDwell || params.bSuppress) {
        // All stay hidden.
    } else if (WasRelocalisedJustNow(flNow) ||
               (m_services.systemLayer.IsValid() &&
                m_services.systemLayer.GetUnlocked()->AreBoundsForcedVisible())) {
        std::fill(targets.begin(), targets.end(), 1.0f);
    } else if (params.bTestOutside && quads.size() >= 2 &&
               !m_services.chaperone.IsDefaultPerimeter() &&
               !IsInside(m_walls, PositionOf(ahead[k_unTrackedDeviceIndex_Hmd]))) {
        std::fill(targets.begin(), targets.end(), 1.0f);
        bOutside = true;
    } else {
        ApplyDistanceRule(params.flFadeDistance, params.bPredictHeadset, m_bStationary, ahead, now,
                          flNow, targets);
        bComputed = true;
    }

    Publish(targets, bComputed, flNow);
    // Outside the play area the camera has its own fade; inside it follows the dimmed strength of
    // the walls as a whole, unless the caller wants zero.
    const float flCameraAlpha = bOutside ? GetOutsideCameraAlpha(params.bFadeWhileOutside, flNow)
                                         : (params.bZeroCameraAlpha ? 0.0f : m_output.front());
    if (const auto pState = m_services.systemLayer.Lock()) {
        pState->bOutsidePlayArea = bOutside;
        pState->flCameraColorAlpha = flCameraAlpha;
    }
}

bool CCollisionBoundsFade::ReadWalls() {
    // Taken before the reads, so that a write meanwhile makes the next frame read again.
    const std::optional<uint32_t> unSequence =
        m_services.properties.GetQuietSequence(k_ulRootPathContainer);
    // Without a sequence number the cached walls are not used, and the walls are read again.
    if (unSequence && unSequence == m_unWallsSequence)
        return !m_quads.empty();
    m_unWallsSequence = unSequence;

    // Asked without a buffer, it only gives the count.
    uint32_t unCount = 0;
    m_services.setup.GetLiveCollisionBoundsInfo(nullptr, &unCount);
    m_quads.resize(unCount);
    // The count may change between the two calls. Taking the smaller of it and the buffer's size
    // below drops unfilled quads and never adds blank ones.
    if (unCount == 0 || !m_services.setup.GetLiveCollisionBoundsInfo(m_quads.data(), &unCount))
        unCount = 0;
    m_quads.resize(std::min<size_t>(unCount, m_quads.size()));
    // Rebuilt together with m_quads, so that index k means the same wall in both.
    MakeWalls(m_quads, m_walls);
    return !m_quads.empty();
}

// True once the headset has stayed within 1 metre of the seated origin for a second. Arriving at
// second 5 starts the timer, and the answer turns true at 6; leaving the radius makes the next
// arrival start over.
bool CCollisionBoundsFade::UpdateSeatedDwell(const Poses_t& now, double flNow) {
    HmdMatrix34_t xfSeated;
    if (!m_services.chaperone.GetSeatedFromStanding(&xfSeated))
        return false;
    const bool bNear = Vector_LengthSquared(PositionOf(now[k_unTrackedDeviceIndex_Hmd]) -
                                            Matrix34_GetTranslation(xfSeated)) < 1.0f;
    bool bDwelt = false;
    if (bNear && !m_bNearSeatedOrigin)
        m_flNearSeatedSince = flNow;
    else if (bNear)
        bDwelt = flNow - m_flNearSeatedSince >= 1.0;
    m_bNearSeatedOrigin = bNear;
    return bDwelt;
}

// Keeps a ring of head positions taken at least 0.25 seconds apart and calls the headset
// stationary when they all fit in a small box. Until the ring is full the answer is false.
bool CCollisionBoundsFade::UpdateHeadsetStationary(const Poses_t& now, double flNow) {
    const TrackedDevicePose_t& head = now[k_unTrackedDeviceIndex_Hmd];
    if (std::fabs(flNow - m_flLastSample) >= 0.25) {
        m_headHistory[m_unHistoryNext] = PositionOf(head);
        m_unHistoryNext = (m_unHistoryNext + 1) % k_unHistoryLength;
        m_unHistoryCount = std::min(m_unHistoryCount + 1, k_unHistoryLength);
        m_flLastSample = flNow;
    }
    if (m_unHistoryCount < k_unHistoryLength)
        return false;

    HmdVector3_t vLow = m_headHistory[0], vHigh = m_headHistory[0];
    for (const HmdVector3_t& vPosition : m_headHistory) {
        for (int i = 0; i < 3; ++i) {
            vLow.v[i] = std::min(vLow.v[i], vPosition.v[i]);
            vHigh.v[i] = std::max(vHigh.v[i], vPosition.v[i]);
        }
    }
    const HmdVector3_t vCentre = (vLow + vHigh) * 0.5f;
    // The second test looks 0.25 seconds ahead, so a sudden step ends the state before the samples
    // show it: from the centre, 1 metre a second is already too fast.
    const bool bStationary =
        Vector_Distance(vHigh, vCentre) < 0.25f &&
        Vector_Distance(PositionOf(head) + head.vVelocity * 0.25f, vCentre) < 0.25f;
    // Once it moves, it must stand for the whole history again.
    if (m_bStationary && !bStationary)
        m_unHistoryCount = m_unHistoryNext = 0;
    return bStationary;
}

// Has three outcomes: shown, hidden, or no say, when the setting is off or the property cannot be
// read. In the last case Update goes on to its own rules.
std::optional<bool> CCollisionBoundsFade::GetDriverDecision() {
    if (!m_services.settings.GetBool("collisionBounds", "enableDriverBoundsImport"))
        return std::nullopt;
    ETrackedPropertyError eError = TrackedProp_Success;
    const bool bShown = m_services.system.GetBoolTrackedDeviceProperty(
        k_unTrackedDeviceIndex_Hmd, Prop_DriverShowsCollisionBounds_Bool, &eError);
    return eError == TrackedProp_Success ? std::optional(bShown) : std::nullopt;
}

// Decides whether a hand or tracker counts. It must come within 1.5 metres of the head, then be
// more than 0.1524 metres from where it came near, at least a second later, so a device lying
// still does not light walls. It stops counting after 3 seconds away, or at once when unused or
// without a pose.
void CCollisionBoundsFade::UpdateActivity(TrackedDeviceIndex_t unDevice, const Poses_t& ahead,
                                          double flNow) {
    DeviceActivity_t& device = m_devices[unDevice];
    if (!IsInUse(m_services.system.GetTrackedDeviceActivityLevel(unDevice)) ||
        !ahead[unDevice].bPoseIsValid) {
        device.bActive = false;
        return;
    }
    const HmdVector3_t vPosition = PositionOf(ahead[unDevice]);
    const float flFromHead =
        HorizontalDistance(vPosition, PositionOf(ahead[k_unTrackedDeviceIndex_Hmd]));
    if (!device.bActive) {
        if (flFromHead >= k_flHandNear) {
            device.bAway = true;
        } else if (device.bAway) {
            device.bAway = false;
            device.vReference = vPosition;
            device.flNearSince = flNow;
        } else if (Vector_Distance(vPosition, device.vReference) > k_flHandMoved &&
                   flNow >= device.flNearSince + k_flHandSettleSeconds) {
            device.bActive = true;
            device.bAway = false;
        }
    } else if (!device.bAway && flFromHead > k_flHandAway) {
        device.bAway = true;
        device.flAwaySince = flNow;
    } else if (flFromHead <= k_flHandNear) {
        device.bAway = false;
    } else if (device.bAway && flNow >= device.flAwaySince + k_flHandAwaySeconds) {
        // bAway stays set, so the device must come near again, with a new reference point, before
        // it can count.
        device.bActive = false;
    }
}

void CCollisionBoundsFade::ApplyDistanceRule(float flFadeDistance, bool bPredictHeadset,
                                             bool bStationary, const Poses_t& ahead,
                                             const Poses_t& now, double flNow,
                                             std::vector<float>& targets) {
    const std::vector<Wall_t>& walls = m_walls;
    // Logs once per process. Reading walls[0] relies on Update having returned early when there
    // are no walls.
    static bool s_bLogged = false;
    if (!std::exchange(s_bLogged, true)) {
        HmdVector3_t vLow = walls[0].vA, vHigh = walls[0].vA;
        for (const Wall_t& wall : walls) {
            for (const HmdVector3_t& v : {wall.vA, wall.vB}) {
                for (int i = 0; i < 3; ++i) {
                    vLow.v[i] = std::min(vLow.v[i], v.v[i]);
                    vHigh.v[i] = std::max(vHigh.v[i], v.v[i]);
                }
            }
        }
        LogInfo("Collision Bounds distances: flMinAxis=%f, Hmd=%f->%f, Controllers=%f->%f\n",
                std::min(vHigh.v[0] - vLow.v[0], vHigh.v[2] - vLow.v[2]), 0.5 * flFadeDistance,
                flFadeDistance, 0.375 * flFadeDistance, 0.75 * flFadeDistance);
    }

    std::vector<float>& alphas = m_deviceAlphas;
    alphas.assign(targets.size(), 0.0f);
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const ETrackedDeviceClass eClass = m_services.system.GetTrackedDeviceClass(unDevice);
        // Comes before the checks that skip a device, so its activity state keeps up even when it
        // adds nothing to the targets.
        if (IsHandOrTracker(eClass))
            UpdateActivity(unDevice, ahead, flNow);
        // A fade distance of 0 would make flNear and flFar equal and divide by zero below; here it
        // turns the rule off.
        if (!now[unDevice].bPoseIsValid || flFadeDistance == 0)
            continue;

        HmdVector3_t vPoint;
        float flNear, flFar;
        if (eClass == TrackedDeviceClass_HMD && !bStationary) {
            const HmdMatrix34_t& xfHead = ahead[unDevice].xfDeviceToAbsoluteTracking;
            vPoint = Matrix34_GetTranslation(xfHead);
            if (bPredictHeadset)
                vPoint += HmdVector3_t{{xfHead.m[2][0], xfHead.m[2][1], xfHead.m[2][2]}} * 0.15f;
            // With a fade distance of 1 metre, a head 0.75 metres from a wall gives 1 - 0.25 / 0.5
            // = 0.5. Hands use shorter limits, 0.375 and 0.75, since they get closer to walls in
            // normal use.
            flNear = 0.5f * flFadeDistance;
            flFar = flFadeDistance;
        } else if (IsHandOrTracker(eClass) && m_devices[unDevice].bActive &&
                   IsInUse(m_services.system.GetTrackedDeviceActivityLevel(unDevice))) {
            vPoint = PositionOf(now[unDevice]);
            flNear = 0.375f * flFadeDistance;
            flFar = 0.75f * flFadeDistance;
        } else {
            continue;
        }

        // The list is reused from device to device, so the maximum must start from 0 again.
        alphas[0] = 0;
        for (size_t k = 0; k < walls.size(); ++k) {
            const float flDistance = DistanceToWall(walls[k], vPoint);
            alphas[k + 1] = std::clamp(1 - (flDistance - flNear) / (flFar - flNear), 0.0f, 1.0f);
            alphas[0] = std::max(alphas[0], alphas[k + 1]);
        }
        // The headset has index 0 and comes first, so this assignment overwrites no hand's result.
        if (unDevice == k_unTrackedDeviceIndex_Hmd)
            targets = alphas;
        else
            std::transform(targets.begin(), targets.end(), alphas.begin(), targets.begin(),
                           [](float a, float b) { return std::max(a, b); });
    }

    // Raises to the power 1.5, which keeps 0 and 1 but weakens what lies between: 0.25 becomes
    // 0.125.
    for (float& flTarget : targets)
        flTarget *= std::sqrt(flTarget);
    // A wall that shows lights its neighbours a little, and all walls a little of the brightest.
    std::vector<float>& copy = m_wallTargets;
    // Neighbours are read from this copy; reading targets while they are raised would pass the
    // light on from wall to wall. Walls at 1, 0, 0, 0 become 1, 0.3, 0.2, 0.3.
    copy.assign(targets.begin() + 1, targets.end());
    const size_t n = copy.size();
    const float flLeast = k_flLeastShareOfBrightest * *std::max_element(copy.begin(), copy.end());
    for (size_t k = 0; k < n; ++k) {
        targets[k + 1] = std::max({targets[k + 1], k_flNeighbourShare * copy[(k + n - 1) % n],
                                   k_flNeighbourShare * copy[(k + 1) % n], flLeast});
    }
}

void CCollisionBoundsFade::Publish(const std::vector<float>& targets, bool bComputed,
                                   double flNow) {
    const size_t unElements = targets.size();
    for (auto* pList : {&m_visibleSince, &m_lastUpdate})
        pList->resize(unElements, 0);
    for (auto* pList : {&m_shown, &m_output})
        pList->resize(unElements, 0);

    bool bAnyVisible = false;
    for (size_t k = 0; k < unElements; ++k) {
        float& flShown = m_shown[k];
        // The start time is kept while a wall stays shown under the distance rule. Otherwise it is
        // set anew, so forced walls never reach the dimming age.
        if (!bComputed || flShown == 0)
            m_visibleSince[k] = targets[k] > 0 ? flNow : 0;
        if (bComputed && targets[k] < flShown) {
            // Scaled by the time since the last update, so the speed does not depend on the frame
            // rate.
            const float flFall = static_cast<float>(flNow - m_lastUpdate[k]) / k_flWallFallSeconds;
            flShown = std::max(targets[k], flShown - flFall);
        } else {
            flShown = targets[k];
        }
        flShown = std::max(flShown, 0.0f);
        m_lastUpdate[k] = flNow;
        bAnyVisible = bAnyVisible || flShown > 0;
    }

    // Walls that have shown for a while dim, so that they do not stay in the way.
    double flEarliest = 0;
    // The oldest start time sets one dimming for all elements, so a wall that has just appeared is
    // dimmed along with those shown for longer.
    for (const double flSince : m_visibleSince) {
        if (flSince != 0 && (flEarliest == 0 || flSince < flEarliest))
            flEarliest = flSince;
    }
    float flDim = 0;
    if (flEarliest != 0 && flEarliest < flNow - k_flDimAfterSeconds)
        flDim = std::clamp(
            static_cast<float>((flNow - k_flDimAfterSeconds - flEarliest) / k_flDimOverSeconds),
            0.0f, 1.0f);
    // Dimming goes to m_output and not into m_shown, or it would compound from frame to frame.
    for (size_t k = 0; k < unElements; ++k)
        m_output[k] = (1 - (1 - k_flDimmedShare) * flDim) * m_shown[k];

    if (const auto pState = m_services.systemLayer.Lock()) {
        // The shared array has a fixed room; strengths beyond it are left out and the count says
        // how many are valid.
        const size_t unPublished = std::min(unElements, pState->flBoundsAlpha.size());
        std::copy_n(m_output.begin(), unPublished, pState->flBoundsAlpha.begin());
        pState->unBoundsAlphaCount = static_cast<uint32_t>(unPublished);
        pState->bBoundsVisible = bAnyVisible;
    }
}

// Clears the shared state but not the members. With a count of 0, the strengths left in the shared
// array no longer apply.
void CCollisionBoundsFade::PublishNothing() {
    if (const auto pState = m_services.systemLayer.Lock()) {
        pState->unBoundsAlphaCount = 0;
        pState->bBoundsVisible = false;
        pState->bOutsidePlayArea = false;
        pState->flCameraColorAlpha = 0;
    }
}
