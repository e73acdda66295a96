#include "statuspanel/window/vrstatusobject.h"

#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

using namespace vr;

namespace {

/// Revisions of prototype headsets of the base-station tracking system, which the system no longer
/// supports.
constexpr std::array<uint64_t, 22> k_developmentRevisions = {
    0x22010006, 0x220D0006, 0x220D0009, 0x22100009, 0x22100006, 0x22110006, 0x22110009, 0x22130009,
    0x22131009, 0x22131109, 0x22141009, 0x22141109, 0x22142009, 0x22142109, 0x22151009, 0x22151109,
    0x22152009, 0x22152109, 0x22153009, 0x22153109, 0x22161009, 0x22161109};
constexpr uint64_t k_ulDevelopmentFamily = 0x22;
/// Known to the tracking system, though no firmware is offered for it.
constexpr uint64_t k_ulUnlistedKnownRevision = 0x84010004;

bool IsPoseWarningDisabledOnCommandLine() {
    return QCoreApplication::arguments().contains("-noposewarning");
}

QString RevisionText(uint64_t ulRevision) {
    return QString::asprintf("0x%08llx", static_cast<unsigned long long>(ulRevision));
}

} // namespace

CQVRStatusObject::CQVRStatusObject(QObject* pParent) : QObject(pParent) {}

bool CQVRStatusObject::SetState(EStatusError eCode, int32_t nDetail) {
    if (eCode != m_eStateCode || nDetail != m_nStateDetail || m_bChanged) {
        m_bChanged = false;
        m_eLevel = StatusErrorToVRState(eCode);
        m_eStateCode = eCode;
        m_nStateDetail = nDetail;
        emit SIG_StatusChanged();
    }
    return m_eLevel == VRState_Ready;
}

EVRState CQVRStatusObject::GetVRState() const {
    if (m_eLevel != VRState_Ready || m_ulWarnings == 0)
        return m_eLevel;
    if (!(m_ulWarnings & StatusWarning_TrackingDevice_NoPose))
        return VRState_ReadyWithAlert;
    return m_ulWarnings == StatusWarning_TrackingDevice_NoPose ? VRState_Searching
                                                               : VRState_SearchingWithAlert;
}

EStatusError CQVRStatusObject::GetStateCode() const {
    return m_eStateCode;
}

int32_t CQVRStatusObject::GetStateDetail() const {
    return m_nStateDetail;
}

uint64_t CQVRStatusObject::GetWarnings() const {
    return m_ulWarnings;
}

void CQVRStatusObject::AddWarning(int32_t nBit) {
    const auto ulBit = static_cast<uint64_t>(static_cast<int64_t>(nBit));
    if (m_ulWarnings & ulBit)
        return;
    m_ulWarnings |= ulBit;
    m_bChanged = true;
    LogInfo("[Status Warning Added%s] %s\n", GetLogName().toUtf8().constData(),
            CQVRStatusController::GetStatusWarningName(ulBit).toUtf8().constData());
}

void CQVRStatusObject::RemoveWarning(int32_t nBit) {
    const auto ulBit = static_cast<uint64_t>(static_cast<int64_t>(nBit));
    if (!(m_ulWarnings & ulBit))
        return;
    m_ulWarnings &= ~ulBit;
    m_bChanged = true;
    LogInfo("[Status Warning Removed%s] %s\n", GetLogName().toUtf8().constData(),
            CQVRStatusController::GetStatusWarningName(ulBit).toUtf8().constData());
}

QString CQVRStatusObject::GetLogName() const {
    return {};
}

bool CQVRStatusObject::HasWarnings() const {
    return m_ulWarnings != 0;
}

int32_t CQVRStatusObject::GetChaperoneState() const {
    return CQVRStatusController::Instance()->GetSystemStatus()->GetChaperoneState();
}

void CQVRStatusObject::SetFarspireEvent(EFarspireEvent eEvent) {
    m_eFarspireEvent = eEvent;
}

void CQVRStatusObject::OnFirstCheck() {}

void CQVRStatusObject::OnStatusChecked() {
    if (m_bFirstCheckPending || CQVRStatusController::Instance()->IsRebuildRequested()) {
        OnFirstCheck();
        m_bFirstCheckPending = false;
    }
}

CQVRTrackedObjectStatus::CQVRTrackedObjectStatus(int32_t nDeviceIndex)
    : m_nDeviceIndex(nDeviceIndex) {
    if (IsPoseWarningDisabledOnCommandLine()) {
        m_bPoseWarningEnabled = false;
    } else if (IVRSettings* pSettings = VRSettings()) {
        m_bPoseWarningEnabled = pSettings->GetBool("lumetra", "forceFadeOnBadTracking");
    }
}

EVRState CQVRTrackedObjectStatus::GetVRState() const {
    const EVRState eState = CQVRStatusObject::GetVRState();
    // A base station without a pose is never shown as searching.
    if (m_nDeviceClass == TrackedDeviceClass_TrackingReference) {
        if (eState == VRState_Searching)
            return VRState_Ready;
        if (eState == VRState_SearchingWithAlert)
            return VRState_ReadyWithAlert;
    }
    return eState;
}

QString CQVRTrackedObjectStatus::GetLogName() const {
    return QString(" %1 %2(%3)")
        .arg(m_sSerialNumber, GetDeviceClassName(), QString::number(m_nDeviceIndex));
}

bool CQVRTrackedObjectStatus::IsConnected() const {
    return CQVRStatusController::Instance()->IsDeviceConnected(m_nDeviceIndex);
}

bool CQVRTrackedObjectStatus::HasValidPose() const {
    return CQVRStatusController::Instance()->IsPoseValidOrNeverTracked(m_nDeviceIndex);
}

void CQVRTrackedObjectStatus::GetPose(HmdMatrix34_t* pPose) const {
    *pPose = CQVRStatusController::Instance()->GetDevicePose(m_nDeviceIndex);
}

bool CQVRTrackedObjectStatus::GetBoolProperty(int32_t nProperty, int32_t* pnError) const {
    return CQVRStatusController::Instance()->GetBoolProperty(
        m_nDeviceIndex, static_cast<ETrackedDeviceProperty>(nProperty), pnError);
}

float CQVRTrackedObjectStatus::GetFloatProperty(int32_t nProperty, int32_t* pnError) const {
    return CQVRStatusController::Instance()->GetFloatProperty(
        m_nDeviceIndex, static_cast<ETrackedDeviceProperty>(nProperty), pnError);
}

int32_t CQVRTrackedObjectStatus::GetInt32Property(int32_t nProperty, int32_t* pnError) const {
    return CQVRStatusController::Instance()->GetInt32Property(
        m_nDeviceIndex, static_cast<ETrackedDeviceProperty>(nProperty), pnError);
}

uint64_t CQVRTrackedObjectStatus::GetUint64Property(int32_t nProperty, int32_t* pnError) const {
    return CQVRStatusController::Instance()->GetUint64Property(
        m_nDeviceIndex, static_cast<ETrackedDeviceProperty>(nProperty), pnError);
}

QString CQVRTrackedObjectStatus::GetStringProperty(int32_t nProperty, int32_t* pnError) const {
    return CQVRStatusController::Instance()->GetStringProperty(
        m_nDeviceIndex, static_cast<ETrackedDeviceProperty>(nProperty), pnError);
}

QString CQVRTrackedObjectStatus::GetDeviceClassName() const {
    return CQVRStatusController::GetTrackedDeviceClassName(static_cast<uint32_t>(m_nDeviceClass));
}

bool CQVRTrackedObjectStatus::NeedsFirmwareUpdate() {
    if (!m_bFirmwareAnswerValid) {
        int32_t nError = TrackedProp_Success;
        const bool bAvailable = GetBoolProperty(Prop_Firmware_UpdateAvailable_Bool, &nError);
        if (nError == TrackedProp_Success && bAvailable)
            m_bNeedsFirmwareUpdate = true;
        m_bFirmwareAnswerValid = true;
        m_bFirmwareWarningUpdateRequested = true;
    }
    return m_bNeedsFirmwareUpdate;
}

void CQVRTrackedObjectStatus::MarkFirmwareUpdateNeeded() {
    if (m_bNeedsFirmwareUpdate)
        return;
    m_bNeedsFirmwareUpdate = true;
    m_bFirmwareAnswerValid = false;
    m_bFirmwareWarningUpdateRequested = true;
}

void CQVRTrackedObjectStatus::RecheckFirmwareUpdate() {
    m_bFirmwareAnswerValid = false;
    m_bFirmwareWarningUpdateRequested = true;
}

void CQVRTrackedObjectStatus::OnFirstCheck() {
    const uint32_t unClass = CQVRStatusController::Instance()->GetDeviceClass(m_nDeviceIndex);
    if (unClass == TrackedDeviceClass_Invalid)
        return;
    m_nDeviceClass = static_cast<int32_t>(unClass);
    ReadIdentity();

    const bool bFarspire = GetStringProperty(Prop_TrackingSystemName_String, nullptr)
                               .contains("farspire", Qt::CaseSensitive);
    const bool bListed =
        m_ulHardwareRevision != 0 && GetFirmwareManifestQuery().HasHardwareId(m_ulHardwareRevision);
    if (!bFarspire || bListed)
        return;
    const QString sRevision = RevisionText(m_ulHardwareRevision);
    if ((m_ulHardwareRevision >> 24 & 0xFF) == k_ulDevelopmentFamily &&
        std::ranges::find(k_developmentRevisions, m_ulHardwareRevision) !=
            k_developmentRevisions.end()) {
        LogInfo("[System] Development hardware not supported (%s)\n",
                sRevision.toUtf8().constData());
        CQVRStatusController::Instance()->AddDismissableWarning(
            DismissableWarning_DevelopmentHardwareNotSupported, {GetDeviceClassName(), sRevision});
        return;
    }
    if (m_ulHardwareRevision == 0)
        return;
    LogInfo("[System] Unknown Hardware detected (%s)\n", sRevision.toUtf8().constData());
    if (m_ulHardwareRevision != k_ulUnlistedKnownRevision)
        CQVRStatusController::Instance()->AddDismissableWarning(
            DismissableWarning_UnknownHardwareDetected, {});
}

void CQVRTrackedObjectStatus::ReadIdentity() {
    m_sSerialNumber = GetStringProperty(Prop_SerialNumber_String, nullptr);
    const qsizetype nDash = m_sSerialNumber.indexOf('-');
    bool bValid = false;
    const uint32_t unValue = m_sSerialNumber.mid(nDash < 0 ? 0 : nDash + 1).toUInt(&bValid, 16);
    m_unSerialValue = bValid ? unValue : 0;
    m_sSerialHex = QString("%1").arg(m_unSerialValue, 8, 16, QChar('0')).toUpper();
    m_ulHardwareRevision = GetUint64Property(Prop_HardwareRevision_Uint64, nullptr);
    m_sManufacturer = GetStringProperty(Prop_ManufacturerName_String, nullptr);
    m_sModelNumber = GetStringProperty(Prop_ModelNumber_String, nullptr);
}

void CQVRTrackedObjectStatus::OnStatusChecked() {
    CQVRStatusObject::OnStatusChecked();
    if (m_bFirmwareWarningUpdateRequested) {
        if (NeedsFirmwareUpdate())
            AddWarning(StatusWarning_TrackingDevice_FirmwareUpdateNeeded);
        else
            RemoveWarning(StatusWarning_TrackingDevice_FirmwareUpdateNeeded);
        m_bFirmwareWarningUpdateRequested = false;
    }
    if (m_nForcedStateCode != 0) {
        SetState(static_cast<EStatusError>(m_nForcedStateCode), 0);
        return;
    }
    if (m_bPoseWarningEnabled) {
        if (HasValidPose())
            RemoveWarning(StatusWarning_TrackingDevice_NoPose);
        else if (CQVRStatusController::Instance()->GetSystemStatus()->HaveTenSecondsPassed())
            AddWarning(StatusWarning_TrackingDevice_NoPose);
    }
    SetState(IsConnected() ? Error_None : Error_TrackingDevice_NotValid, 0);
}
