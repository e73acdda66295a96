#pragma once

#include "tandril/chaperonesetup.h"
#include "tandril/events.h"
#include "vrcommon/chaperone/chaperoneuniverse.h"

#include <optional>
#include <string>

/// How a CChaperoneSetup reaches the play-area server: by pipe in a client, by call in the server.
class IChaperoneSetupHost {
public:
    /// Whether the server took the universe; nothing when it did not answer.
    virtual std::optional<bool> CommitUniverse(const std::string& sJson) = 0;
    virtual void RequestReload() = 0;
    virtual void PostGlobalEvent(const vr::VREvent_t& event) = 0;

protected:
    ~IChaperoneSetupHost() = default;
};

/// The working copy of the current universe, for applications and drivers alike.
/// For one thread at a time.
class CChaperoneSetup final : public vr::IVRChaperoneSetup {
public:
    explicit CChaperoneSetup(IChaperoneSetupHost& host) : m_host(host) {}

    /// The working copy. It is made from the live values when there is none for the current
    /// universe; null when there is no current universe.
    CChaperoneUniverse* UpdateWorkingSet();

    bool CommitWorkingCopy(vr::EChaperoneConfiguration eConfiguration) override;
    void RevertWorkingCopy() override { m_working.reset(); }
    bool GetWorkingPlayAreaSize(float* pflSizeX, float* pflSizeZ) override;
    bool GetWorkingPlayAreaCorners(vr::HmdQuad_t* pCorners) override;
    bool GetWorkingCollisionBoundsInfo(vr::HmdQuad_t* pWalls, uint32_t* punCount) override;
    bool GetLiveCollisionBoundsInfo(vr::HmdQuad_t* pWalls, uint32_t* punCount) override;
    bool GetWorkingSeatedZeroPoseToRawTrackingPose(vr::HmdMatrix34_t* pTransform) override;
    bool GetWorkingStandingZeroPoseToRawTrackingPose(vr::HmdMatrix34_t* pTransform) override;
    void SetWorkingPlayAreaSize(float flSizeX, float flSizeZ) override;
    void SetWorkingCollisionBoundsInfo(const vr::HmdQuad_t* pWalls, uint32_t unCount) override;
    void SetWorkingPerimeter(const vr::HmdVector2_t* pPoints, uint32_t unCount) override;
    void SetWorkingSeatedZeroPoseToRawTrackingPose(const vr::HmdMatrix34_t* pTransform) override;
    void SetWorkingStandingZeroPoseToRawTrackingPose(const vr::HmdMatrix34_t* pTransform) override;
    void ReloadChaperoneData(vr::EChaperoneConfiguration eConfiguration) override;
    /// Despite its name this gives standing from seated.
    bool GetLiveSeatedZeroPoseToRawTrackingPose(vr::HmdMatrix34_t* pTransform) override;
    bool ExportWorkingToBuffer(char* pchBuffer, uint32_t* punSize) override;
    bool ImportBufferToWorking(const char* pchJson) override;
    void ShowWorkingSetPreview() override;
    void HideWorkingSetPreview() override;
    void NotifyRoomSetupStarting() override;

private:
    void SetWorkingZeroPose(vr::ETrackingUniverseOrigin eOrigin, const vr::HmdMatrix34_t* pPose);

    IChaperoneSetupHost& m_host;
    std::optional<CChaperoneUniverse> m_working;
};
