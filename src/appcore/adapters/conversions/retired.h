#pragma once

#include "tandril/applicationenums.h"
#include "tandril/errors.h"
#include "tandril/handles.h"

// The fixed answers of operations that no longer exist. A caller may pass further arguments.
namespace vr::adapters {

void StubDoNothing();
bool StubReturnFalse();
bool StubReturnTrue();

/// Wide enough to be a handle or a null pointer too.
uint64_t StubReturnZero();

uint32_t StubReturnOne();
bool StubZeroCountFalse(void* pUnused, uint32_t* punCount);
EVRApplicationError StubNoApplication();
EVRApplicationError StubInvalidApplication();
EVROverlayError StubOverlayPermissionDenied();
EVROverlayError StubOverlayRequestFailed();
EVROverlayError StubOverlayZeroOut(VROverlayHandle_t ulOverlay, uint32_t* punValue);
uint64_t StubOverlayZeroDenied(VROverlayHandle_t ulOverlay, void* pUnused1, uint32_t unUnused,
                               void* pUnused2, EVROverlayError* peError);

} // namespace vr::adapters
