#include "statuspanel/basestations/basestationtypes.h"

#include <QMetaType>

bool BaseStationRecord_t::HasContactFailure() const {
    return (nPowerRequestCount != 0 || nPropertyQueryPending != 0) &&
           fLastSuccessTime < fLastFailureTime;
}

void BaseStationRecord_t::ClearContactHistory() {
    fLastFailureTime = 0;
    fLastSuccessTime = 0;
    nFailureCount = 0;
}

int GetBaseStationGeneration(uint64_t nHardwareId) {
    switch (nHardwareId) {
    case 0x9000004:
    case 0x9000006:
    case 0x9000009:
    case 0x9010000:
        return 1;
    case 0x900000E:
    case 0x900000F:
        return 2;
    default:
        return 0;
    }
}

void RegisterBaseStationMetaTypes() {
    qRegisterMetaType<EBaseStationComponent_t>("EBaseStationComponent_t");
    qRegisterMetaType<EBaseStationWirelessError_t>("EBaseStationWirelessError_t");
    qRegisterMetaType<EDFUProgress_t>("EDFUProgress_t");
    qRegisterMetaType<EPowerManagementStatusUpdate_t>("EPowerManagementStatusUpdate_t");
    qRegisterMetaType<EPowerState_t>("EPowerState_t");
    qRegisterMetaType<BaseStationScan_t>("BaseStationScan_t");
    qRegisterMetaType<QVector<BaseStationScan_t>>("QVector< BaseStationScan_t >");
    qRegisterMetaType<QVector<BaseStationScan_t>>("QVector<BaseStationScan_t>");
    // On LP64 these are unsigned short, unsigned int and unsigned long, which Qt knows only by
    // those names; the string form of connect spells the typedefs.
    qRegisterMetaType<uint16_t>("uint16_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uintptr_t>("uintptr_t");
}
