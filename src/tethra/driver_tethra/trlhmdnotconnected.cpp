/*
 * Refuses every activation with one fixed error and answers debug requests with an empty string.
 */
#include "tethra/driver_tethra/trlhmdnotconnected.h"

vr::EVRInitError TRLHmdNotConnected::Activate(vr::TrackedDeviceIndex_t) {
    return vr::VRInitError_Driver_WirelessHmdNotConnected;
}

void TRLHmdNotConnected::DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) {
    if (pchResponse && unResponseSize > 0)
        pchResponse[0] = 0;
}
