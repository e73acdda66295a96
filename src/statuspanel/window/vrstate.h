#pragma once

#include "tandril/eventtypes.h"
#include "tandril/handles.h"
#include "tandril/propertyids.h"

#include <QMetaType>
#include <QString>

#include <cstdint>

namespace vr {

/// What the status app shows of the whole system or of one device.
enum EVRState : int32_t {
    VRState_Undefined = -1,
    VRState_Off = 0,
    VRState_Searching = 1,
    VRState_SearchingWithAlert = 2,
    VRState_Ready = 3,
    VRState_ReadyWithAlert = 4,
    VRState_NotReady = 5,
    VRState_Standby = 6,
    VRState_ReadyWithAlertLow = 7,
};

/// The compositor's report about the headset's copy protection; 0 when it is fine again.
enum EHDCPError : int32_t {
    HDCPError_None = 0,
};

using WebConsoleHandle_t = uint64_t;

} // namespace vr

Q_DECLARE_METATYPE(vr::EVRState)
Q_DECLARE_METATYPE(vr::EHDCPError)
Q_DECLARE_METATYPE(vr::EVREventType)
Q_DECLARE_METATYPE(vr::ETrackedDeviceProperty)

class QWidget;

/// "Ready", "SearchingAlert" ...; empty for a value without a name.
QString VRStateName(vr::EVRState eState);
/// Gives the widget one bool property per system status, true only for this one, and has the
/// style sheets look at it again.
void SetVRStateProperties(QWidget* pWidget, vr::EVRState eState);
/// "ChaperoneCalibrationState_Warning" ...; empty for a code without a name.
QString ChaperoneCalibrationStateName(int32_t nCode);

/// Registers, once, every type that the status controller's signals carry, under the names that
/// the string form of connect spells ("vr::EVRState"), so that queued connections can copy them.
/// On LP64 uint64_t is unsigned long, which Qt does not name for itself.
void RegisterStatusMetaTypes();
