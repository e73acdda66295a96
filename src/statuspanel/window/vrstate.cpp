/*
 * Maps system states and chaperone codes to their names and exposes a state to Qt style sheets as
 * widget properties. The name lookup and the property setter share one table, so a state added
 * there reaches both. The meta type registration stands apart from the tables and has to run
 * before queued connections carry these types.
 */
#include "statuspanel/window/vrstate.h"

#include <QStyle>
#include <QWidget>

namespace {

struct VRStateName_t {
    vr::EVRState eState;
    const char* pchName;
};

// The strings double as dynamic property names on widgets, so a style sheet selector has to spell
// them exactly as here.
constexpr VRStateName_t k_vrStateNames[] = {
    {vr::VRState_Undefined, "Undefined"},
    {vr::VRState_Off, "Off"},
    {vr::VRState_Searching, "Searching"},
    {vr::VRState_SearchingWithAlert, "SearchingAlert"},
    {vr::VRState_Ready, "Ready"},
    {vr::VRState_ReadyWithAlert, "ReadyAlert"},
    {vr::VRState_NotReady, "NotReady"},
    {vr::VRState_Standby, "Standby"},
    {vr::VRState_ReadyWithAlertLow, "ReadyAlertLow"},
};

struct ChaperoneStateName_t {
    int32_t nCode;
    const char* pchName;
};

constexpr ChaperoneStateName_t k_chaperoneStateNames[] = {
    {1, "ChaperoneCalibrationState_OK"},
    {100, "ChaperoneCalibrationState_Warning"},
    {101, "ChaperoneCalibrationState_Warning_BaseStationMayHaveMoved"},
    {102, "ChaperoneCalibrationState_Warning_BaseStationRemoved"},
    {103, "ChaperoneCalibrationState_Warning_SeatedBoundsInvalid"},
    {200, "ChaperoneCalibrationState_Error"},
    {201, "ChaperoneCalibrationState_Error_BaseStationUninitialized"},
    {202, "ChaperoneCalibrationState_Error_BaseStationConflict"},
    {203, "ChaperoneCalibrationState_Error_PlayAreaInvalid"},
    {204, "ChaperoneCalibrationState_Error_CollisionBoundsInvalid"},
};

} // namespace

QString VRStateName(vr::EVRState eState) {
    for (const VRStateName_t& name : k_vrStateNames) {
        if (name.eState == eState)
            return QString::fromLatin1(name.pchName);
    }
    return {};
}

// Each row is written, not just the matching one, so the flag of the previous state falls back to
// false: Ready sets "Ready" true and the other eight false.
void SetVRStateProperties(QWidget* pWidget, vr::EVRState eState) {
    for (const VRStateName_t& name : k_vrStateNames)
        pWidget->setProperty(name.pchName, name.eState == eState);
    // Qt does not re-evaluate property selectors when a dynamic property changes; unpolish and
    // polish force that.
    pWidget->style()->unpolish(pWidget);
    pWidget->style()->polish(pWidget);
    pWidget->update();
}

QString ChaperoneCalibrationStateName(int32_t nCode) {
    for (const ChaperoneStateName_t& name : k_chaperoneStateNames) {
        if (name.nCode == nCode)
            return QString::fromLatin1(name.pchName);
    }
    return {};
}

void RegisterStatusMetaTypes() {
    // The static's initialiser runs once, so later calls cost nothing.
    static const bool s_bRegistered = [] {
        qRegisterMetaType<vr::EVRState>("vr::EVRState");
        qRegisterMetaType<vr::EHDCPError>("vr::EHDCPError");
        qRegisterMetaType<vr::EVREventType>("vr::EVREventType");
        qRegisterMetaType<vr::ETrackedDeviceProperty>("vr::ETrackedDeviceProperty");
        qRegisterMetaType<vr::TrackedDeviceIndex_t>("vr::TrackedDeviceIndex_t");
        qRegisterMetaType<vr::WebConsoleHandle_t>("vr::WebConsoleHandle_t");
        qRegisterMetaType<uint32_t>("uint32_t");
        qRegisterMetaType<uint64_t>("uint64_t");
        return true;
    }();
    (void)s_bRegistered;
}
