/*
 * Collects the outline that the user draws on the floor, thinned as it comes in, along with the
 * centre, the forward direction and the state of the search for the floor. StartStroke only
 * prepares the stroke, by clearing it or turning it round; the points themselves arrive through
 * AddPoint, which asks IsWorthKeeping about each. Changes to the stroke raise a counter that Reset
 * does not set back, so a reader can compare it with the last value it saw.
 */
#include "scenemixer/playarea/playareaeditstate.h"

#include "vrcommon/math/vector.h"

#include <algorithm>

namespace {

constexpr size_t k_unMinStrokePoints = 3;
constexpr size_t k_unExpectedStrokePoints = 1024;

constexpr float k_flMaxPointSpacing = 0.1f;
constexpr float k_flMinPointSpacing = 0.01f;
// Between the two limits the spacing follows the bend: a radius of 0.5 m already gives the widest,
// 0.1 m, and one of 0.05 m the closest, 0.01 m.
constexpr float k_flSpacingPerRadius = 0.2f;
constexpr float k_flContinueDistance = 0.2f;

constexpr float k_flMinBendArea = 0.00001f;
// Compared with a squared length, so a vector shorter than about 0.003 counts as unset.
constexpr float k_flMinForwardLengthSquared = 0.00001f;

} // namespace

void PlayAreaEditState::Reset() {
    unMode = 0;
    flCircleRadius = k_flDefaultCircleRadius;
    m_vForward = {};
    m_bCenterFromHeadset = false;
    Begin(EFloorState::None);
    ClearStrokes();
}

void PlayAreaEditState::Begin(EFloorState eState) {
    eFloorState = eState;
    flFloorHeight = 0;
    // A height left over from an earlier search would otherwise be taken as the result of this
    // one.
    m_flPendingFloorHeight = 0;
    floorDetectionPoints.clear();
    flFloorDetectionTime = 0;
}

void PlayAreaEditState::ClearStrokes() {
    m_stroke.clear();
    m_vCurrentPoint = {};
    m_vCenter = {};
    ++m_unChangeCount;
}

std::optional<PlayAreaEditState::Point_t> PlayAreaEditState::GetCenter() const {
    return Vector_LengthSquared(m_vCenter) > 0 ? std::optional(m_vCenter) : std::nullopt;
}

std::optional<PlayAreaEditState::Point_t> PlayAreaEditState::GetForward() const {
    const bool bSet = Vector_LengthSquared(m_vForward) > k_flMinForwardLengthSquared;
    return bSet ? std::optional(m_vForward) : std::nullopt;
}

void PlayAreaEditState::SetCenter(const Point_t& vCenter, bool bFromHeadset) {
    m_vCenter = vCenter;
    m_bCenterFromHeadset = bFromHeadset;
}

void PlayAreaEditState::StartStroke(const Point_t& vPoint) {
    ++m_unChangeCount;
    const auto IsNear = [&](const Point_t& vEnd) {
        return Vector_Distance(vEnd, vPoint) < k_flContinueDistance;
    };
    // The size is tested first, so front and back are never read from an empty stroke.
    if (m_stroke.size() < k_unMinStrokePoints ||
        !(IsNear(m_stroke.back()) || IsNear(m_stroke.front()))) {
        m_stroke.clear();
        m_stroke.reserve(k_unExpectedStrokePoints);
        return;
    }
    // Points are only ever added at the back, so a stroke picked up at its front is turned round.
    // If both ends are near, the back wins.
    if (!IsNear(m_stroke.back()))
        std::ranges::reverse(m_stroke);
    m_stroke.pop_back();
}

bool PlayAreaEditState::IsWorthKeeping(const Point_t& vPoint) const {
    if (m_stroke.empty())
        return true;
    const Point_t vStep = vPoint - m_stroke.back();
    const float flDistance = Vector_Length(vStep);
    if (flDistance > k_flMaxPointSpacing)
        return true;
    // Until there are three points, only the widest spacing counts. This also guarantees the
    // second-last point that is read below.
    if (m_stroke.size() < k_unMinStrokePoints)
        return false;

    const Point_t vLastStep = m_stroke.back() - m_stroke[m_stroke.size() - 2];
    const float flArea = std::abs(vLastStep.v[0] * vStep.v[1] - vLastStep.v[1] * vStep.v[0]) / 2;
    // Nearly straight, so the point waits for the widest spacing; this also keeps the division
    // below away from zero.
    if (flArea < k_flMinBendArea)
        return false;
    // The radius of the circle through the last two kept points and this one: the product of the
    // sides over four times the area. Steps of (0.1, 0) and (0, 0.05) have an area of 0.0025 and a
    // radius of about 0.056, so anything beyond about 0.011 m is kept.
    const float flBendRadius =
        Vector_Length(vLastStep) * flDistance * Vector_Length(vLastStep + vStep) / (4 * flArea);
    return flDistance > std::max(k_flSpacingPerRadius * flBendRadius, k_flMinPointSpacing);
}

void PlayAreaEditState::AddPoint(const Point_t& vPoint) {
    if (IsWorthKeeping(vPoint))
        m_stroke.push_back(vPoint);
    // Recorded even when the point is not kept, so that the outline reaches the newest position.
    // If it was kept, GetStrokePoints ends with it twice.
    m_vCurrentPoint = vPoint;
    ++m_unChangeCount;
}

std::vector<PlayAreaEditState::Point_t> PlayAreaEditState::GetStrokePoints() const {
    if (m_stroke.size() < k_unMinStrokePoints)
        return {};
    std::vector<Point_t> points = m_stroke;
    points.push_back(m_vCurrentPoint);
    return points;
}
