#include "statuspanel/window/vrstate.h"

void RegisterStatusMetaTypes() {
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
