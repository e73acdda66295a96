/*
 * Gives constant answers and touches no shared state. Where an operation had an output parameter
 * to fill, its stub also writes a fixed value there if the pointer is not null.
 */
#include "appcore/adapters/conversions/retired.h"

namespace vr::adapters {

void StubDoNothing() {}

bool StubReturnFalse() {
    return false;
}

bool StubReturnTrue() {
    return true;
}

uint64_t StubReturnZero() {
    return 0;
}

uint32_t StubReturnOne() {
    return 1;
}

// The count is cleared along with the false result, so a caller that reads only the count sees no
// items.
bool StubZeroCountFalse(void*, uint32_t* punCount) {
    if (punCount)
        *punCount = 0;
    return false;
}

EVRApplicationError StubNoApplication() {
    return VRApplicationError_NoApplication;
}

EVRApplicationError StubInvalidApplication() {
    return VRApplicationError_InvalidApplication;
}

EVROverlayError StubOverlayPermissionDenied() {
    return VROverlayError_PermissionDenied;
}

EVROverlayError StubOverlayRequestFailed() {
    return VROverlayError_RequestFailed;
}

// Reports success with a value of 0, unlike the stubs that deny the request.
EVROverlayError StubOverlayZeroOut(VROverlayHandle_t, uint32_t* punValue) {
    if (punValue)
        *punValue = 0;
    return VROverlayError_None;
}

// The refusal is told only through peError; the returned 0 alone gives no reason.
uint64_t StubOverlayZeroDenied(VROverlayHandle_t, void*, uint32_t, void*,
                               EVROverlayError* peError) {
    if (peError)
        *peError = VROverlayError_PermissionDenied;
    return 0;
}

} // namespace vr::adapters
