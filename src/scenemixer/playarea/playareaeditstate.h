#pragma once

#include "tandril/internal/camerapassthroughinternal.h"

#include <atomic>
#include <optional>
#include <vector>

/// Where the floor height that is being set up has come from.
enum class EFloorState : int32_t {
    None = 0,
    AwaitingEstimate = 1,
    AwaitingEstimateIfImplausible = 2,
    Estimated = 3, ///< From the headset's height.
    Detected = 4,  ///< By the cameras.
    Chosen = 5,    ///< By the user, or by a controller on the floor.
};

/// The play area while the user is drawing it. Points are x and z on the floor, in metres.
/// For the render thread, but for the pending floor height.
class PlayAreaEditState {
public:
    using Point_t = vr::HmdVector2_t;
    static constexpr float k_flDefaultCircleRadius = 1; ///< Metres.

    /// All but the hover point.
    void Reset();
    /// Starts the search for the floor anew.
    void Begin(EFloorState eState);
    /// Also forgets the centre.
    void ClearStrokes();

    /// Each is nothing while it is zero.
    std::optional<Point_t> GetCenter() const;
    std::optional<Point_t> GetForward() const;
    void SetCenter(const Point_t& vCenter, bool bFromHeadset);
    void SetForward(const Point_t& vForward) { m_vForward = vForward; }

    /// From any thread: the floor that the cameras detected, in metres.
    void SetPendingFloorHeight(float flHeight) { m_flPendingFloorHeight = flHeight; }
    /// 0 when there is none.
    float TakePendingFloorHeight() { return m_flPendingFloorHeight.exchange(0); }

    /// Goes on with the stroke if this is near either end of it, and else replaces it.
    void StartStroke(const Point_t& vPoint);
    /// Keeps the point only if the stroke needs it: more of them in a bend than along a line.
    void AddPoint(const Point_t& vPoint);
    /// The stroke, and then the last point handed in. Empty until the stroke has three points.
    std::vector<Point_t> GetStrokePoints() const;

    /// Differs whenever the stroke does.
    uint32_t GetChangeCount() const { return m_unChangeCount; }

    uint32_t unMode = 0;
    float flCircleRadius = k_flDefaultCircleRadius;
    std::optional<Point_t> vHoverPoint;

    EFloorState eFloorState = EFloorState::None;
    float flFloorHeight = 0;
    std::vector<vr::FloorDetectionPoint_t> floorDetectionPoints;
    double flFloorDetectionTime = 0;

private:
    bool IsWorthKeeping(const Point_t& vPoint) const;

    Point_t m_vCenter{};
    bool m_bCenterFromHeadset = false;
    Point_t m_vForward{};
    std::atomic<float> m_flPendingFloorHeight = 0;

    std::vector<Point_t> m_stroke;
    Point_t m_vCurrentPoint{};
    uint32_t m_unChangeCount = 74838; ///< Not 0, which a reader starts from.
};
