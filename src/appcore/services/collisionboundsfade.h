#pragma once

#include "appcore/services/vrchaperoneclient.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <array>
#include <optional>
#include <vector>

class CPropertyManager;

/// A wall of the play area, from A to B along the floor, in the standing space.
struct CollisionBoundsWall_t {
    vr::HmdVector3_t vA, vB;
    vr::HmdVector3_t vNormal; ///< Horizontal; zero for a wall without length.
    float flPlane;            ///< -N·A
    float flLength;
};

/// How far each wall of the play area shows in this frame, from how near the headset and the hands
/// in use are to it. The compositor's frame loop calls it, one frame at a time; it publishes the
/// result in the system layer's block.
class CCollisionBoundsFade final : public ICollisionBoundsFade {
public:
    struct Services_t {
        vr::IVRSystem& system;
        vr::IVRChaperoneSetup& setup;
        vr::IVRChaperoneInternal& chaperone;
        vr::IVRSettings& settings;
        CSharedBlock<SystemLayerSharedState_t>& systemLayer;
        CPropertyManager& properties;
    };
    explicit CCollisionBoundsFade(const Services_t& services) : m_services(services) {}

    void Update(const vr::CollisionBoundsFadeParams_t& params,
                vr::ETrackingUniverseOrigin eBoundsMode) override;

    /// For a new connection, whose server counts its writes afresh.
    void Forget() { m_unWallsSequence.reset(); }

private:
    /// A tracked hand or tracker counts once it has been brought near the headset and moved.
    struct DeviceActivity_t {
        vr::HmdVector3_t vReference{};
        double flNearSince = 0;
        double flAwaySince = 0;
        bool bAway = false;
        bool bActive = false;
    };
    using Poses_t = std::array<vr::TrackedDevicePose_t, vr::k_unMaxTrackedDeviceCount>;

    /// Whether the play area has walls; they are in m_quads and m_walls.
    bool ReadWalls();
    bool UpdateSeatedDwell(const Poses_t& now, double flNow);
    bool UpdateHeadsetStationary(const Poses_t& now, double flNow);
    std::optional<bool> GetDriverDecision();
    /// Element 0 is for the bounds as a whole, then one for each wall.
    void ApplyDistanceRule(float flFadeDistance, bool bPredictHeadset, bool bStationary,
                           const Poses_t& ahead, const Poses_t& now, double flNow,
                           std::vector<float>& targets);
    void UpdateActivity(vr::TrackedDeviceIndex_t unDevice, const Poses_t& ahead, double flNow);
    void Publish(const std::vector<float>& targets, bool bComputed, double flNow);
    void PublishNothing();

    Services_t m_services;
    std::array<DeviceActivity_t, vr::k_unMaxTrackedDeviceCount> m_devices{};

    // The live walls, kept while the root path container's write sequence stays the same: the
    // walls and both transforms that place them lie in it. Nothing while they must be read again.
    std::optional<uint32_t> m_unWallsSequence;
    std::vector<vr::HmdQuad_t> m_quads;
    std::vector<CollisionBoundsWall_t> m_walls;

    // Kept from frame to frame so that a frame allocates nothing. Per element, as m_shown.
    std::vector<float> m_targets;
    std::vector<float> m_deviceAlphas;
    std::vector<float> m_wallTargets; ///< Walls only, before their neighbours light them.

    // Per element: whole, then walls.
    std::vector<double> m_visibleSince;
    std::vector<double> m_lastUpdate;
    std::vector<float> m_shown;
    std::vector<float> m_output;

    bool m_bNearSeatedOrigin = false;
    double m_flNearSeatedSince = 0;

    static constexpr uint32_t k_unHistoryLength = 30;
    std::array<vr::HmdVector3_t, k_unHistoryLength> m_headHistory{};
    uint32_t m_unHistoryCount = 0;
    uint32_t m_unHistoryNext = 0;
    double m_flLastSample = 0;
    bool m_bStationary = false;
};
