#pragma once

#include "tandril/drivermanager.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/sharedstate/eventring.h"
#include "vrcommon/sharedstate/spatialanchorstore.h"

#include <map>
#include <mutex>

/// An application's anchors. They live in shared containers until the server ends; what only a
/// driver knows of one is asked for by an event, and arrives there later. For any thread.
class CVRSpatialAnchorsLatest final : public vr::IVRSpatialAnchors {
public:
    using Error = vr::EVRSpatialAnchorError;
    using Anchor = vr::SpatialAnchorHandle_t;

    CVRSpatialAnchorsLatest(vr::IVRProperties& properties, vr::IVRDriverManager& drivers,
                            vr::IVRChaperoneInternal& playArea)
        : m_store(properties), m_drivers(drivers), m_playArea(playArea) {}

    bool Init();
    void Cleanup();

    Error CreateAnchorFromDescriptor(const char* pchDescriptor, Anchor* punAnchor) override;
    Error CreateAnchorFromDevicePose(vr::TrackedDeviceIndex_t unDevice,
                                     vr::ETrackingUniverseOrigin eOrigin,
                                     const vr::HmdMatrix34_t* pAnchorToOrigin,
                                     Anchor* punAnchor) override;
    Error GetAnchorPose(Anchor unAnchor, vr::ETrackingUniverseOrigin eOrigin,
                        vr::HmdMatrix34_t* pAnchorToOrigin) override;
    Error GetAnchorDescriptor(Anchor unAnchor, char* pchBuffer, uint32_t* punSize) override {
        return ReadSpatialAnchorDescriptor(m_store, unAnchor, pchBuffer, punSize);
    }

private:
    /// Nothing before Init.
    std::optional<Anchor> TakeNextAnchorHandle();
    int32_t FindDriver(const std::string& sName);
    bool ResolvesAnchors(int32_t nDriver) const;
    std::optional<vr::HmdMatrix34_t> GetOriginFromRaw(vr::ETrackingUniverseOrigin eOrigin);
    Error Describe(Anchor unAnchor, const SpatialAnchorPose_t& pose,
                   vr::TrackedDeviceIndex_t unDevice);
    void RefreshIfExpired(Anchor unAnchor, const SpatialAnchorPose_t& pose);
    /// Reads it again twice a second, or when told to. Keeps the last one while there is none.
    uint64_t GetCurrentUniverse(bool bReadNow);
    void Post(vr::EVREventType eType, Anchor unAnchor, vr::TrackedDeviceIndex_t unDevice,
              int32_t nDriver = VREventRecord_t::k_nEveryDriver);

    vr::IVRProperties& m_store;
    const vr::CPropertyAccessor m_properties{&m_store};
    vr::IVRDriverManager& m_drivers;
    vr::IVRChaperoneInternal& m_playArea;

    CSharedBlock<SpatialAnchorsState_t> m_state;
    std::optional<CEventRingWriter> m_events;

    std::mutex m_mutex;                            ///< Guards all below.
    std::map<Anchor, int64_t> m_refreshedExpiries; ///< Of the poses whose successor was asked for.
    uint64_t m_ulUniverse = 0;
    int64_t m_nNextUniverseCheckTicks = 0;
};
