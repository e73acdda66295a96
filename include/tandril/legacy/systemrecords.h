#pragma once

#include "tandril/deviceenums.h"
#include "tandril/events.h"
#include "tandril/rendermodels.h"

// Records of the earlier system and headset interfaces. A number is the last version to use one.
namespace vr {

struct VREvent_002_t {
    EVREventType eType;
    TrackedDeviceIndex_t unDeviceIndex;
    uint32_t unZero;
    float flValue; ///< The first four bytes of the event's data.
};

/// Also the event of IVROverlay up to version 9.
struct VREvent_010_t {
    EVREventType eType;
    TrackedDeviceIndex_t unDeviceIndex;
    uint8_t data[16]; ///< The beginning of a `VREventData_t`.
    float flAgeSeconds;
};
static_assert(offsetof(VREvent_010_t, flAgeSeconds) == 24);

struct TrackedDeviceInfo_t {
    char rchTrackingSystem[32];
    char rchSerialNumber[32];
    char rchModelNumber[32];
    char rchRenderModel[32];
    ETrackedDeviceClass eClass;
    bool bConnected;
    bool bWillDriftInYaw;
    bool bReportsTimeSinceVsync;
    float flSecondsFromVsyncToPhotons;
    float flDisplayFrequency;
};
static_assert(sizeof(TrackedDeviceInfo_t) == 144);

/// A model with its texture. The arrays are the runtime's, until the record is freed.
struct LegacyRenderModel_t {
    uint64_t ulHandle;
    const RenderModelVertex_t* pVertices;
    uint32_t unVertexCount;
    const uint16_t* pIndices;
    uint32_t unTriangleCount;
    alignas(8) uint16_t usTextureWidth;
    uint16_t usTextureHeight;
    const uint8_t* pTexturePixels;
};
static_assert(sizeof(LegacyRenderModel_t) == 56);
static_assert(offsetof(LegacyRenderModel_t, usTextureWidth) == 40);

} // namespace vr
