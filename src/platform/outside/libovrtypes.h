#pragma once

// The records, result codes and log callback that both APIs of the outside headset maker's runtime
// share. The current API is in libovr.h, the older one in libovrlegacy.h; their entry points have
// the same names, so a file includes only one of the two.

#include <cstdint>

namespace gpu {
class IDevice;
class ITexture;
struct TextureDesc_t;
} // namespace gpu

using OvrResult_t = int32_t;

/// The results that this system tells apart. Any other negative one is a failure.
enum EOvrResult : OvrResult_t {
    OvrSuccess = 0,
    /// Success, but the boundary has no usable data, or it is not shown.
    OvrSuccess_BoundaryInvalid = 1001,

    OvrError_InvalidSession = -1002,
    OvrError_NotInitialized = -1004,
    /// No headset is connected.
    OvrError_NoHmd = -1007,
    /// The runtime library was not found, or did not load.
    OvrError_LibLoad = -3001,
    /// The runtime library is older than its caller asks for.
    OvrError_LibVersion = -3002,
    /// The runtime library lacks an entry point.
    OvrError_LibSymbols = -3022,
    /// The runtime library could not be bound in another way.
    OvrError_LibBinding = -3023,
    OvrError_DisplayLost = -6000,
    OvrError_DisplayRemoved = -6004,
};

constexpr bool OvrFailed(OvrResult_t nResult) {
    return nResult < 0;
}

/// A session is an id of the runtime's, never a pointer that the caller may follow; null is none.
struct OvrSessionRecord_t;
using OvrSession_t = OvrSessionRecord_t*;

struct OvrVector2f_t {
    float x, y;
};

struct OvrVector3f_t {
    float x, y, z;
};

/// A unit quaternion in the runtime's order: the vector part first, w last.
struct OvrQuatf_t {
    float x, y, z, w;
};

/// Metres and the runtime's tracking space: right-handed, y up, floor or eye level.
struct OvrPosef_t {
    OvrQuatf_t orientation;
    OvrVector3f_t position;
};

/// One sample of a tracked body. Velocities are per second, in tracking space.
struct OvrPoseState_t {
    OvrPosef_t pose;
    OvrVector3f_t angularVelocity;     ///< Radians per second.
    OvrVector3f_t linearVelocity;      ///< Metres per second.
    OvrVector3f_t angularAcceleration; ///< Radians per second squared.
    OvrVector3f_t linearAcceleration;  ///< Metres per second squared.
    double dTimeInSeconds;             ///< When it was sampled, on the runtime's clock.
};

/// A field of view as the tangents of its four half-angles, all positive for a view that holds
/// its own axis.
struct OvrFovPort_t {
    float flUpTan;
    float flDownTan;
    float flLeftTan;
    float flRightTan;
};

struct OvrSizei_t {
    int32_t nWidth;
    int32_t nHeight;
};

/// Pixels, from the top left of the image unless a layer says otherwise.
struct OvrRecti_t {
    int32_t nX;
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;
};

enum EOvrEye : int32_t {
    OvrEye_Left = 0,
    OvrEye_Right = 1,
    OvrEye_Count = 2,
};

struct OvrErrorInfo_t {
    static constexpr uint32_t k_unTextSize = 512;

    OvrResult_t nResult;
    char achErrorString[k_unTextSize];
};

/// The level of the runtime's log lines that report errors; lower levels are less grave.
inline constexpr int32_t k_nOvrLogLevelError = 2;

/// Called on any of the runtime's threads with a line of its log, which ends with no line feed.
using OvrLogCallback_t = void (*)(uintptr_t uUserData, int32_t nLevel, const char* pchMessage);

enum EOvrInitFlags : uint32_t {
    /// The caller handles the loss and return of input focus itself.
    OvrInit_FocusAware = 0x40,
};

struct OvrInitParams_t {
    uint32_t unFlags;
    uint32_t unRequestedMinorVersion;
    OvrLogCallback_t pfnLogCallback;
    uintptr_t uUserData;
    uint32_t unConnectionTimeoutMs; ///< 0 for the runtime's own.
};

/// Layer types and flags; the older API knows only the first type.
enum EOvrLayerType : int32_t {
    OvrLayerType_EyeFov = 1,
    OvrLayerType_EyeFovDepth = 2,
};

enum EOvrLayerFlags : uint32_t {
    OvrLayerFlag_TextureOriginAtBottomLeft = 0x2,
};

/// Only ever passed as null: layers are submitted in metres as they stand.
struct OvrViewScaleDesc_t;

// A table of entry points is declared from a list of X(name, result, (parameters)): a member of
// the runtime's own name for each, and VisitEntryPoints, which hands each to visit(name, member).
#define OVR_ENTRY_POINT_MEMBER(name, result, parameters) result(*name) parameters = nullptr;
#define OVR_VISIT_ENTRY_POINT(name, result, parameters) visit(#name, name);
#define OVR_ENTRY_POINT_TABLE(list)                                                                \
    list(OVR_ENTRY_POINT_MEMBER)                                                                   \
                                                                                                   \
        template <class Visit>                                                                     \
        void VisitEntryPoints(Visit&& visit) {                                                     \
        list(OVR_VISIT_ENTRY_POINT)                                                                \
    }
