#include "appcore/services/vrchaperoneclient.h"

#include "appcore/connection/appcore.h"
#include "generated_proto/vr_device_messages.pb.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/settings.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

using namespace vr;

namespace {

float GetWorldScale() {
    ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
    return pSystem ? pSystem->GetWorldScaleFactor() : 1;
}

bool CopyOrIdentity(const std::optional<HmdMatrix34_t>& transform, HmdMatrix34_t* pTransform) {
    if (pTransform)
        *pTransform = transform.value_or(k_identityMatrix34);
    return transform.has_value();
}

} // namespace

bool CVRChaperoneClient::Init() {
    Cleanup();
    return m_systemLayer.Init();
}

void CVRChaperoneClient::Cleanup() {
    m_setup.RevertWorkingCopy();
    m_zeroPoses.Forget();
    m_systemLayer.Close();
}

ChaperoneCalibrationState CVRChaperoneClient::GetCalibrationState() {
    return ChaperoneCalibrationState(
        g_chaperonePaths.state.Read().value_or(ChaperoneCalibrationState_Error));
}

bool CVRChaperoneClient::GetPlayAreaSize(float* pflSizeX, float* pflSizeZ) {
    const auto size = g_chaperonePaths.playArea.Read();
    if (!size)
        return false;
    const HmdVector2_t scaled = *size * GetWorldScale();
    if (pflSizeX)
        *pflSizeX = scaled.v[0];
    if (pflSizeZ)
        *pflSizeZ = scaled.v[1];
    return true;
}

bool CVRChaperoneClient::GetPlayAreaCorners(HmdQuad_t* pCorners) {
    const auto size = g_chaperonePaths.playArea.Read();
    if (!size || !pCorners)
        return size.has_value();
    const auto setupFromStanding = GetSetupStandingFromStanding();
    if (!setupFromStanding)
        return false;
    const float flScale = GetWorldScale();
    *pCorners = Chaperone_TransformQuad(Matrix34_FromScale({{flScale, flScale, flScale}}) *
                                            Matrix34_InvertRigid(*setupFromStanding),
                                        Chaperone_BuildPlayAreaQuad(*size));
    return true;
}

void CVRChaperoneClient::RequestReload() {
    m_connection.SendMessage<VRMsg_ReloadChaperone>();
}

void CVRChaperoneClient::ReadBoundsColors(HmdColor_t* pColors, int32_t nCount, float,
                                          HmdColor_t* pCameraColor) {
    const auto layer = m_systemLayer.Lock();
    const size_t unKnown =
        layer ? std::min<size_t>(layer->unBoundsAlphaCount, layer->flBoundsAlpha.size()) : 0;
    const std::span colors(pColors, pColors ? std::max(nCount, 0) : 0);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = {1, 1, 1, i < unKnown ? layer->flBoundsAlpha[i] : 0};
    if (pCameraColor)
        *pCameraColor = {1, 1, 1, layer ? layer->flCameraColorAlpha : 0};
}

bool CVRChaperoneClient::GetBoundsVisible() {
    return m_systemLayer.IsValid() && m_systemLayer.GetUnlocked()->bBoundsVisible;
}

bool CVRChaperoneClient::IsOutsidePlayArea() {
    return m_systemLayer.IsValid() && m_systemLayer.GetUnlocked()->bOutsidePlayArea;
}

void CVRChaperoneClient::ForceBoundsVisible(bool bForce) {
    if (const auto layer = m_systemLayer.Lock())
        layer->SetBoundsForcedVisible(bForce);
}

void CVRChaperoneClient::UpdateCollisionBoundsFade(const CollisionBoundsFadeParams_t& params) {
    if (m_pBoundsFade)
        m_pBoundsFade->Update(params, m_eBoundsMode);
}

void CVRChaperoneClient::ResetZeroPoseForOrigin(ETrackingUniverseOrigin eOrigin) {
    const bool bSeated = eOrigin == TrackingUniverseSeated;
    if (!bSeated && eOrigin != TrackingUniverseStanding)
        return;
    if (const auto tracking = m_connection.GetTrackingState().Lock())
        tracking->SetZeroResetRequested(bSeated, true);
    PostGlobalEvent({.eType = bSeated ? VREvent_SeatedZeroPoseReset : VREvent_StandingZeroPoseReset,
                     .unDeviceIndex = k_unTrackedDeviceIndex_Hmd});
}

bool CVRChaperoneClient::GetZeroPoseForOrigin(ETrackingUniverseOrigin eOrigin,
                                              HmdMatrix34_t* pTransform) {
    // Before room setup the raw origin serves as the standing one.
    return CopyOrIdentity(m_zeroPoses.Read(eOrigin), pTransform) ||
           eOrigin == TrackingUniverseStanding;
}

bool CVRChaperoneClient::HasZeroPose(ETrackingUniverseOrigin eOrigin) {
    return m_zeroPoses.Read(eOrigin).has_value();
}

void CVRChaperoneClient::UpdateZeroPose(ETrackingUniverseOrigin eOrigin,
                                        const HmdMatrix34_t& transform) {
    CVRMsg_UpdateZeroPose request;
    request.set_origin(eOrigin);
    for (const auto& row : transform.m)
        request.mutable_zero_pose()->Add(std::begin(row), std::end(row));
    m_connection.SendMessage<VRMsg_UpdateZeroPose>(request);
}

bool CVRChaperoneClient::GetSeatedFromStanding(HmdMatrix34_t* pTransform) {
    return m_setup.GetLiveSeatedZeroPoseToRawTrackingPose(pTransform);
}

bool CVRChaperoneClient::GetRawZeroPoseToSeatedAbsoluteTrackingPose(HmdMatrix34_t* pTransform) {
    return CopyOrIdentity(m_zeroPoses.Read(TrackingUniverseSeated), pTransform);
}

bool CVRChaperoneClient::GetRawZeroPoseToStandingAbsoluteTrackingPose(HmdMatrix34_t* pTransform) {
    return CopyOrIdentity(m_zeroPoses.Read(TrackingUniverseStanding), pTransform);
}

bool CVRChaperoneClient::GetRawZeroPoseToSetupStandingAbsoluteTrackingPose(
    HmdMatrix34_t* pTransform) {
    return CopyOrIdentity(g_chaperonePaths.setupStanding.Read(), pTransform);
}

bool CVRChaperoneClient::IsDefaultPerimeter() {
    return g_chaperonePaths.isDefaultPerimeter.Read().value_or(false);
}

bool CVRChaperoneClient::IsRoomSetupDone() {
    return g_chaperonePaths.roomSetupDone.Read().value_or(false);
}

uint64_t CVRChaperoneClient::GetBoundsHash() {
    return g_chaperonePaths.boundsHash.Read().value_or(0);
}

bool CVRChaperoneClient::IsUsingDriverProvidedChaperone() {
    const CPropertyAccessor properties(vr_internal::VRProperties());
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd);
    return (properties.Has(ulHeadset, Prop_DriverProvidedChaperonePath_String) ||
            properties.Has(ulHeadset, Prop_DriverProvidedChaperoneJson_String)) &&
           m_core.GetSettings()->GetBool("collisionBounds", "enableDriverBoundsImport");
}

std::optional<bool> CVRChaperoneClient::CommitUniverse(const std::string& sJson) {
    CVRMsg_UpdateChaperoneUniverse request;
    request.set_universe_json(sJson);
    const auto response = m_connection.SendMessageAndWait<VRMsg_UpdateChaperoneUniverse>(request);
    return response ? std::optional(response->success()) : std::nullopt;
}

void CVRChaperoneClient::PostGlobalEvent(const VREvent_t& event) {
    m_core.PostEvent(event);
}
