#include "trackhub/core/devices/headsetdisplay.h"

#include "vrcommon/hostsystem/displayinfo.h"
#include "vrcommon/math/matrix34.h"

#include <cmath>
#include <cstring>

using namespace vr;

namespace {

constexpr TrackedDeviceIndex_t k_unHeadset = k_unTrackedDeviceIndex_Hmd;
constexpr float k_flAverageIpd = 0.065f;

/// With bParallel the eye looks straight ahead, and its turn is kept apart.
void SetEyeTransform(EyeDisplay_t& eye, const HmdMatrix34_t& eyeToHead, bool bParallel) {
    const HmdMatrix34_t& turn = bParallel ? eyeToHead : k_identityMatrix34;
    for (int nRow = 0; nRow < 3; ++nRow)
        std::copy_n(turn.m[nRow], 3, eye.rotation.m[nRow]);
    eye.eyeToHead =
        bParallel ? Matrix34_FromTranslation(Matrix34_GetTranslation(eyeToHead)) : eyeToHead;
}

ProjectionTangents_t ToTangents(const HmdRect2_t& rect) {
    return {rect.vTopLeft.v[0], rect.vBottomRight.v[0], rect.vTopLeft.v[1], rect.vBottomRight.v[1]};
}

/// The desktop's display that the window covers; -1 for none.
int32_t FindOutputIndex(const DisplayRect_t& bounds) {
    const CDisplayInfo displays;
    for (int32_t nIndex = 0; nIndex < displays.GetDisplayCount(); ++nIndex) {
        const DisplayRecord_t& display = *displays.GetDisplay(nIndex);
        if (display.nLeft == bounds.nX && display.nTop == bounds.nY)
            return nIndex;
    }
    return -1;
}

template <class T>
bool IsSame(const T& one, const T& other) {
    return std::memcmp(&one, &other, sizeof(T)) == 0;
}

} // namespace

bool CHeadsetDisplay::Published_t::IsIn(const TrackingState_t& state) const {
    return IsSame(state.eyes, eyes) && IsSame(state.windowBounds, windowBounds) &&
           state.unRecommendedWidth == unRecommendedWidth &&
           state.unRecommendedHeight == unRecommendedHeight &&
           state.display.ulAdapterLuid == ulAdapterLuid &&
           state.display.nOutputIndex == nOutputIndex &&
           state.bDisplayDebug.ubValue == bDisplayDebug &&
           state.display.bOnDesktop.ubValue == bOnDesktop &&
           state.display.bRealDisplay.ubValue == bRealDisplay &&
           state.display.bDisplayRedirected.ubValue == bDisplayRedirected;
}

void CHeadsetDisplay::Published_t::WriteTo(TrackingState_t& state) const {
    state.eyes = eyes;
    state.windowBounds = windowBounds;
    state.unRecommendedWidth = unRecommendedWidth;
    state.unRecommendedHeight = unRecommendedHeight;
    state.display.ulAdapterLuid = ulAdapterLuid;
    state.display.nOutputIndex = nOutputIndex;
    state.bDisplayDebug = bDisplayDebug;
    state.display.bOnDesktop = bOnDesktop;
    state.display.bRealDisplay = bRealDisplay;
    state.display.bDisplayRedirected = bDisplayRedirected;
}

bool CHeadsetDisplay::KeepPublished(TrackingState_t& state) const {
    if (!m_bGeometryPublished || m_published.IsIn(state))
        return false;
    m_published.WriteTo(state);
    return true;
}

void CHeadsetDisplay::OnDeviceAdded(ETrackedDeviceClass eClass) {
    if (eClass == TrackedDeviceClass_HMD) {
        PublishGeometry();
        PublishEyePositions();
        PublishAdapter();
        RememberHeadset();
    } else if (eClass == TrackedDeviceClass_DisplayRedirect) {
        {
            const auto pState = m_services.tracking.Lock();
            pState->display.bDisplayRedirected = m_published.bDisplayRedirected = true;
        }
        PublishAdapter();
    }
}

void CHeadsetDisplay::ProcessEvent(const VREventRecord_t& event) {
    if (!m_services.drivers.HasHmdDevice())
        return;
    if (event.eType == VREvent_LensDistortionChanged)
        PublishGeometry();
    else if (event.eType == VREvent_LumetraSectionSettingChanged)
        PublishEyePositions();
    else if (event.eType == VREvent_PropertyChanged && event.unDeviceIndex == k_unHeadset)
        OnHeadsetPropertyChanged(event.data.property.eProperty);
}

void CHeadsetDisplay::OnHeadsetPropertyChanged(ETrackedDeviceProperty eProperty) {
    switch (eProperty) {
    case Prop_UserIpdMeters_Float:
    case Prop_UserHeadToEyeDepthMeters_Float:
        return PublishEyePositions();
    case Prop_GraphicsAdapterLuid_Uint64:
        return PublishAdapter();
    case Prop_IsOnDesktop_Bool:
    case Prop_DisplayDebugMode_Bool:
        return PublishGeometry();
    case Prop_ModelNumber_String:
    case Prop_ManufacturerName_String:
    case Prop_QuarnRemoteClientID_Uint64:
        return RememberHeadset();
    default:
        return;
    }
}

void CHeadsetDisplay::PublishGeometry() {
    IVRDisplayComponent* pDisplay = m_services.drivers.GetDisplayComponent(k_unHeadset);
    if (!pDisplay)
        return;
    PublishEye(*pDisplay, Eye_Left);
    PublishEye(*pDisplay, Eye_Right);

    // The driver is never called with the block locked: its threads wait for that lock.
    DisplayRect_t bounds{};
    pDisplay->GetWindowBounds(&bounds.nX, &bounds.nY, &bounds.unWidth, &bounds.unHeight);
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    pDisplay->GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    const bool bOnDesktop = pDisplay->IsDisplayOnDesktop();
    const bool bReal = pDisplay->IsDisplayRealDisplay();
    const int32_t nOutputIndex = bOnDesktop && bReal ? FindOutputIndex(bounds) : -1;
    const bool bDebug = m_services.settings.GetBool("lumetra", "displayDebug") ||
                        m_services.GetProperty<bool>(k_unHeadset, Prop_DisplayDebugMode_Bool);

    const auto pState = m_services.tracking.Lock();
    pState->windowBounds = m_published.windowBounds = bounds;
    pState->bDisplayDebug = m_published.bDisplayDebug = bDebug;
    pState->display.bOnDesktop = m_published.bOnDesktop = bOnDesktop;
    pState->display.bRealDisplay = m_published.bRealDisplay = bReal;
    pState->display.nOutputIndex = m_published.nOutputIndex = nOutputIndex;
    if (!m_bDriverSetsTargetSize) {
        pState->unRecommendedWidth = m_published.unRecommendedWidth = unWidth;
        pState->unRecommendedHeight = m_published.unRecommendedHeight = unHeight;
    }
    m_bGeometryPublished = true;
}

void CHeadsetDisplay::PublishEye(IVRDisplayComponent& display, EVREye eEye) {
    uint32_t unX = 0;
    uint32_t unY = 0;
    DisplayRect_t viewport{};
    display.GetEyeOutputViewport(eEye, &unX, &unY, &viewport.unWidth, &viewport.unHeight);
    viewport.nX = static_cast<int32_t>(unX);
    viewport.nY = static_cast<int32_t>(unY);
    ProjectionTangents_t tangents{};
    display.GetProjectionRaw(eEye, &tangents.flLeft, &tangents.flRight, &tangents.flTop,
                             &tangents.flBottom);

    const auto pState = m_services.tracking.Lock();
    pState->eyes[eEye].viewport = m_published.eyes[eEye].viewport = viewport;
    if (!m_bDriverSetsProjection)
        pState->eyes[eEye].projection = m_published.eyes[eEye].projection = tangents;
}

void CHeadsetDisplay::PublishEyePositions() {
    float flIpd = m_services.GetProperty<float>(k_unHeadset, Prop_UserIpdMeters_Float);
    if (!std::isfinite(flIpd) || flIpd <= 0)
        flIpd = k_flAverageIpd;
    flIpd += m_services.settings.GetFloat("lumetra", "ipdOffset");
    const float flDepth =
        m_services.GetProperty<float>(k_unHeadset, Prop_UserHeadToEyeDepthMeters_Float);

    if (const auto pState = m_services.tracking.Lock(); !m_bDriverSetsEyeToHead) {
        for (const EVREye eEye : {Eye_Left, Eye_Right}) {
            const float flX = eEye == Eye_Left ? -flIpd / 2 : flIpd / 2;
            const HmdMatrix34_t eyeToHead = Matrix34_FromTranslation({{flX, 0, flDepth}});
            SetEyeTransform(pState->eyes[eEye], eyeToHead, false);
            SetEyeTransform(m_published.eyes[eEye], eyeToHead, false);
        }
    }
    if (std::exchange(m_flAnnouncedIpd, flIpd).value_or(flIpd) != flIpd) {
        VREventData_t data{};
        data.flIpdMeters = flIpd;
        m_services.events.QueueEvent(VREvent_IpdChanged, k_unHeadset, data);
    }
}

void CHeadsetDisplay::PublishAdapter() {
    uint64_t ulLuid = 0;
    if (m_services.drivers.GetGraphicsAdapterLuid(&ulLuid, nullptr)) {
        const auto pState = m_services.tracking.Lock();
        pState->display.ulAdapterLuid = m_published.ulAdapterLuid = ulLuid;
    }
}

void CHeadsetDisplay::RememberHeadset() {
    static constexpr std::pair<const char*, ETrackedDeviceProperty> k_keys[] = {
        {"HMDModel", Prop_ModelNumber_String},
        {"HMDManufacturer", Prop_ManufacturerName_String},
        {"ActualHMDDriver", Prop_ActualTrackingSystemName_String},
    };
    CSettingsManager& settings = m_services.settings;
    for (const auto& [pchKey, eProperty] : k_keys) {
        settings.SetString("LastKnown", pchKey,
                           m_services.GetProperty<std::string>(k_unHeadset, eProperty).c_str());
    }
    if (const auto ulId =
            m_services.GetProperty<uint64_t>(k_unHeadset, Prop_QuarnRemoteClientID_Uint64))
        settings.SetString("LastKnown", "RemoteClientID", Uint64ToString(ulId).c_str());
}

void CHeadsetDisplay::SetHmdEyeToHead(const HmdMatrix34_t& left, const HmdMatrix34_t& right) {
    const bool bParallel =
        m_services.GetProperty<bool>(k_unHeadset, Prop_Hmd_EnableParallelRenderCameras_Bool);
    const auto pState = m_services.tracking.Lock();
    m_bDriverSetsEyeToHead = true;
    for (EyeDisplay_t* pEyes : {pState->eyes.data(), m_published.eyes.data()}) {
        SetEyeTransform(pEyes[Eye_Left], left, bParallel);
        SetEyeTransform(pEyes[Eye_Right], right, bParallel);
    }
}

void CHeadsetDisplay::SetHmdProjectionRaw(const HmdRect2_t& left, const HmdRect2_t& right) {
    const auto pState = m_services.tracking.Lock();
    m_bDriverSetsProjection = true;
    pState->eyes[Eye_Left].projection = m_published.eyes[Eye_Left].projection = ToTangents(left);
    pState->eyes[Eye_Right].projection = m_published.eyes[Eye_Right].projection = ToTangents(right);
}

void CHeadsetDisplay::SetHmdRecommendedRenderTargetSize(uint32_t unWidth, uint32_t unHeight) {
    const auto pState = m_services.tracking.Lock();
    m_bDriverSetsTargetSize = true;
    pState->unRecommendedWidth = m_published.unRecommendedWidth = unWidth;
    pState->unRecommendedHeight = m_published.unRecommendedHeight = unHeight;
}
