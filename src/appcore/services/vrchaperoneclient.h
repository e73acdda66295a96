#pragma once

#include "appcore/services/zeroposecache.h"
#include "tandril/chaperone.h"
#include "tandril/internal/chaperoneinternal.h"
#include "vrcommon/chaperone/chaperonesetup.h"
#include "vrcore/ipc/sharedblock.h"

#include <atomic>

class CAppCore;
struct SystemLayerSharedState_t;

namespace vr {
class IAppCoreInternal;
}

/// Works out, once in each of the compositor's frames, how much of each wall is shown.
class ICollisionBoundsFade {
public:
    virtual void Update(const vr::CollisionBoundsFadeParams_t& params,
                        vr::ETrackingUniverseOrigin eBoundsMode) = 0;

protected:
    ~ICollisionBoundsFade() = default;
};

/// The play area, read from the paths that the server publishes and changed by request.
/// Queries are for any thread. The commits share the working copy, which is for one at a time.
class CVRChaperoneClient final : public vr::IVRChaperone,
                                 public vr::IVRChaperoneInternal,
                                 private IChaperoneSetupHost {
public:
    CVRChaperoneClient(CAppCore& connection, vr::IAppCoreInternal& core,
                       CPropertyManager& properties)
        : m_connection(connection), m_core(core), m_zeroPoses(properties) {}

    bool Init();
    void Cleanup();

    vr::IVRChaperoneSetup& GetSetup() { return m_setup; }
    void SetBoundsFade(ICollisionBoundsFade* pFade) { m_pBoundsFade = pFade; }

    // vr::IVRChaperone
    vr::ChaperoneCalibrationState GetCalibrationState() override;
    bool GetPlayAreaSize(float* pflSizeX, float* pflSizeZ) override;
    bool GetPlayAreaCorners(vr::HmdQuad_t* pCorners) override;
    void RequestReload() override;
    void SetTintColor(vr::HmdColor_t) override {}
    void ReadBoundsColors(vr::HmdColor_t* pColors, int32_t nCount, float flFadeDistance,
                          vr::HmdColor_t* pCameraColor) override;
    bool GetBoundsVisible() override;
    void ForceBoundsVisible(bool bForce) override;
    void ResetZeroPoseForOrigin(vr::ETrackingUniverseOrigin eOrigin) override;

    // vr::IVRChaperoneInternal
    bool GetZeroPoseForOrigin(vr::ETrackingUniverseOrigin eOrigin,
                              vr::HmdMatrix34_t* pTransform) override;
    void UpdateZeroPose(vr::ETrackingUniverseOrigin eOrigin,
                        const vr::HmdMatrix34_t& transform) override;
    bool HasZeroPose(vr::ETrackingUniverseOrigin eOrigin) override;
    bool GetSeatedFromStanding(vr::HmdMatrix34_t* pTransform) override;
    bool GetRawZeroPoseToSeatedAbsoluteTrackingPose(vr::HmdMatrix34_t* pTransform) override;
    bool GetRawZeroPoseToStandingAbsoluteTrackingPose(vr::HmdMatrix34_t* pTransform) override;
    bool GetRawZeroPoseToSetupStandingAbsoluteTrackingPose(vr::HmdMatrix34_t* pTransform) override;
    void SetBoundsMode(vr::ETrackingUniverseOrigin eOrigin) override { m_eBoundsMode = eOrigin; }
    vr::ETrackingUniverseOrigin GetBoundsMode() override { return m_eBoundsMode; }
    void UpdateCollisionBoundsFade(const vr::CollisionBoundsFadeParams_t& params) override;
    bool IsOutsidePlayArea() override;
    bool IsDefaultPerimeter() override;
    bool IsRoomSetupDone() override;
    bool IsUsingDriverProvidedChaperone() override;
    uint64_t GetBoundsHash() override;

    // Its room setup, in vrchaperoneclient_roomsetup.cpp.
    bool ClearRoomSetup() override;
    void CommitFloorHeight(float flHeight) override;
    bool CommitPlayspaceCircleBoundary(float flRadius,
                                       const vr::HmdMatrix34_t& centerPose) override;
    bool CommitPlayspacePerimeter(const std::vector<vr::HmdVector2_t>& points,
                                  const vr::HmdMatrix34_t& basePose) override;
    void ResetZeroPose() override;
    void NotifyRoomSetupStep(int32_t nStep, bool bFlag) override;
    void QuickCalibratePlayspace(int32_t nSizeIndex) override;

private:
    std::optional<bool> CommitUniverse(const std::string& sJson) override;
    void PostGlobalEvent(const vr::VREvent_t& event) override;

    bool RemoveCurrentChaperoneBounds();
    /// A working copy of the live values; null when there is no current universe.
    CChaperoneUniverse* RestartWorkingCopy();
    bool CommitWithStandingOrigin(const vr::HmdMatrix34_t& rawFromStanding);

    CAppCore& m_connection;
    vr::IAppCoreInternal& m_core;
    CChaperoneSetup m_setup{*this};
    CZeroPoseCache m_zeroPoses;
    CSharedBlock<SystemLayerSharedState_t> m_systemLayer;
    std::atomic<vr::ETrackingUniverseOrigin> m_eBoundsMode = vr::TrackingUniverseSeated;
    ICollisionBoundsFade* m_pBoundsFade = nullptr;
};
