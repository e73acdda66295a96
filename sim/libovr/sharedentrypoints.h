#pragma once

// The entry points that the current and the older API of the stand-in runtime spell alike: its
// start and end, its last error, sessions, and the size of an eye's texture. Each copy of the
// runtime links sharedentrypoints.cpp next to its own entry points.

#include "outside/libovrtypes.h"

/// Stands before each entry point that a copy of the stand-in runtime exports.
#define OVR_EXPORT extern "C" __attribute__((visibility("default")))

OVR_EXPORT OvrResult_t ovr_Initialize(const OvrInitParams_t* pParams);
OVR_EXPORT void ovr_Shutdown();
OVR_EXPORT void ovr_GetLastErrorInfo(OvrErrorInfo_t* pErrorInfo);
OVR_EXPORT OvrResult_t ovr_Create(OvrSession_t* pSession, uint64_t* pulAdapterLuid);
OVR_EXPORT void ovr_Destroy(OvrSession_t session);
OVR_EXPORT OvrSizei_t ovr_GetFovTextureSize(OvrSession_t session, int32_t nEye, OvrFovPort_t fov,
                                            float flPixelsPerDisplayPixel);
