#include "tethra/driver_tethra/devices/trlbasecontrollerdriver.h"

#include "tethra/driver_tethra/link/trldeviceproperties.h"
#include "tethra/driver_tethra/link/trldevicerecords.h"
#include "tethra/driver_tethra/link/trlrecord.h"

#include "vrcore/log.h"

#include "tandril/propertyaccessor.h"

#include <bit>
#include <vector>

namespace {

/// A description may carry one byte more: the kind of device it is for.
constexpr size_t k_unDescriptionWithKind = TRLStaticProps::k_unWireSize + 1;
constexpr double k_flAddRetrySeconds = 1.0;

} // namespace

TRLBaseControllerDriver::TRLBaseControllerDriver(ITRLDeviceSession& session, int nHand,
                                                 ETRLControllerKind eKind)
    : m_session(session), m_nHand(nHand), m_eKind(eKind) {
    AddValueListeners();
}

void TRLBaseControllerDriver::AddValueListeners() {
    CVariableTransport& values = m_session.Values();
    values.AddVariableListener(
        DescriptionId(),
        [this](ValueTransportID unId, bool bReceived) { OnDescription(unId, bReceived); }, this);
    values.AddVariableListener(
        m_nHand == Hand_Left ? VTE_POWER_LEFT : VTE_POWER_RIGHT,
        [this](ValueTransportID unId, bool bReceived) { OnPowerStatus(unId, bReceived); }, this);
}

ValueTransportID TRLBaseControllerDriver::DescriptionId() const {
    return m_nHand == Hand_Left ? VTE_STATIC_PROPS_LEFT : VTE_STATIC_PROPS_RIGHT;
}

std::optional<TRLStaticProps> TRLBaseControllerDriver::ReadDescription() const {
    std::vector<std::byte> value(k_unDescriptionWithKind);
    const int32_t nRead =
        m_session.Values().GetVariable(DescriptionId(), value.data(), value.size());
    if (nRead < static_cast<int32_t>(TRLStaticProps::k_unWireSize))
        return std::nullopt;
    return TRLReadStaticProps(std::span(value).first(TRLStaticProps::k_unWireSize));
}

void TRLBaseControllerDriver::OnDescription(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    LogInfo("[TRLBaseControllerDriver] Received static props for %s hand\n",
            m_nHand == Hand_Left ? "left" : "right");
    std::vector<std::byte> value(k_unDescriptionWithKind);
    const int32_t nRead = m_session.Values().GetVariable(unId, value.data(), value.size());
    if (nRead < static_cast<int32_t>(TRLStaticProps::k_unWireSize))
        return;
    const auto unKind = static_cast<uint8_t>(value[TRLStaticProps::k_unWireSize]);
    if (unKind != m_eKind)
        return;
    if (m_eKind == TRLControllerKind_HandTracking && !m_session.IsHandTrackingEnabled()) {
        LogInfo("[TRLBaseController] Not enabling hand tracking as it was disabled in "
                "settings.\n");
        return;
    }
    const double flNow = m_session.SecondsSinceStart();
    if (m_bAdded || (m_flLastAddRequest != 0 && flNow - m_flLastAddRequest < k_flAddRetrySeconds))
        return;

    const std::optional<TRLStaticProps> description =
        TRLReadStaticProps(std::span(value).first(TRLStaticProps::k_unWireSize));
    const std::string sSerial(description ? TRLSerialFromDescription(*description) : "");
    if (!sSerial.empty()) {
        LogInfo("[TRLBaseController] Ready to activate controller %s\n", sSerial.c_str());
        m_flLastAddRequest = flNow;
        m_bAdded = true;
        m_session.Host().TrackedDeviceAdded(sSerial.c_str(), vr::TrackedDeviceClass_Controller,
                                            this);
    }
    m_bDescriptionReceived = true;
}

void TRLBaseControllerDriver::OnPowerStatus(ValueTransportID unId, bool bReceived) {
    if (!bReceived || m_ulContainer == vr::k_ulInvalidPropertyContainer)
        return;
    TRLPowerRecord_t record{};
    if (m_session.Values().GetVariable(unId, &record, sizeof(record)) <
        static_cast<int32_t>(sizeof(record)))
        return;
    TRLApplyDeviceStatus(m_session.Properties(), m_ulContainer, record);
}

bool TRLBaseControllerDriver::ApplyDescription(const char* pchLogTag) {
    const std::optional<TRLStaticProps> description = ReadDescription();
    if (!description) {
        LogInfo("%s Error activating controller, VTE_StaticProps_t not available\n", pchLogTag);
        return false;
    }
    TRLApplyDeviceDescription(m_session.Properties(), m_ulContainer, *description);
    const vr::CPropertyAccessor properties(&m_session.Properties());
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    m_sControllerType =
        properties.GetStringProperty(m_ulContainer, vr::Prop_ControllerType_String, &eError);
    if (eError != vr::TrackedProp_Success || m_sControllerType.empty()) {
        LogInfo("%s Error activating controller, Prop_ControllerType_String not set\n", pchLogTag);
        return false;
    }
    m_sModelNumber =
        properties.GetStringProperty(m_ulContainer, vr::Prop_ModelNumber_String, &eError);
    if (eError != vr::TrackedProp_Success || m_sModelNumber.empty()) {
        LogInfo("%s Error activating controller, Prop_ModelNumber_String not set\n", pchLogTag);
        return false;
    }
    return true;
}

void TRLBaseControllerDriver::PostPose(vr::ETrackingResult eResult, bool bConnected) {
    vr::DriverPose_t pose{};
    pose.qDriverFromHeadRotation.w = 1;
    pose.qRotation.w = 1;
    pose.eResult = eResult;
    pose.bConnected = bConnected;
    m_session.Host().TrackedDevicePoseUpdated(m_unObjectId, pose, sizeof(pose));
}

void TRLBaseControllerDriver::PostPoseUnavailable() {
    PostPose(vr::TrackingResult_Running_OK, true);
}

void TRLBaseControllerDriver::UpdateBooleans(const std::array<Handle_t, k_unMaskBits>& components,
                                             uint64_t ulMask) {
    vr::IVRDriverInput& input = m_session.Input();
    for (size_t unBit = 0; unBit < k_unMaskBits; ++unBit) {
        if (components[unBit])
            input.UpdateBooleanComponent(components[unBit], (ulMask >> unBit) & 1, 0);
    }
}

void TRLBaseControllerDriver::UpdateScalars(const std::array<Handle_t, k_unAxisCount>& components,
                                            const TRLHandInputBlock_t& hand) {
    vr::IVRDriverInput& input = m_session.Input();
    for (size_t unAxis = 0; unAxis < k_unAxisCount; ++unAxis) {
        if (components[unAxis])
            input.UpdateScalarComponent(components[unAxis], TRLAxisFromByte(hand.axes[unAxis]), 0);
    }
}

void TRLBaseControllerDriver::PostDisconnected() {
    PostPose(vr::TrackingResult_Uninitialized, false);
}

uint32_t TRLBaseControllerDriver::CountNewPresses(uint64_t ulClickMask) {
    const uint64_t ulNew = ulClickMask & ~m_ulPreviousClickMask;
    m_ulPreviousClickMask = ulClickMask;
    return static_cast<uint32_t>(std::popcount(ulNew));
}

void TRLBaseControllerDriver::OnTrackingInput(const TRLRecord_t& record,
                                              const vr::DriverPose_t& pose) {
    if (const std::optional<TRLTrackingRecord_t> tracking = TRLReadTrackingRecord(record.Wire()))
        OnTrackingInput(m_nHand, *tracking, pose);
}

void TRLBaseControllerDriver::OnHandRecord(const TRLRecord_t& record) {
    if (const auto hand = TRLReadDeviceRecord<TRLHandRecord_t>(record.Wire()))
        OnHandRecord(*hand);
}

void TRLBaseControllerDriver::DebugRequest(const char*, char* pchResponse, uint32_t unSize) {
    if (unSize != 0)
        pchResponse[0] = '\0';
}
