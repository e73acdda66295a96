#pragma once

#include "tandril/applicationenums.h"
#include "tandril/initerror.h"
#include "tandril/textures.h"
#include "tandril/tracking.h"

#include <cstddef>
#include <cstdint>

namespace vr {

enum EPassthroughError : int32_t {
    PassthroughError_None = 0,
    PassthroughError_InvalidArgument = 1,
    PassthroughError_NotVulkan = 2,
    PassthroughError_StreamNotSetUp = 3,
    PassthroughError_NotSupported = 4,
    PassthroughError_NotProvided = 5,
};

enum EPassthroughImageState : int32_t {
    PassthroughImageState_Free = 0,
    PassthroughImageState_InUse = 1,
};

struct PassthroughSettings_t {
    bool bEnabled;
    uint8_t rgubOptions[4]; ///< For whoever produces the images.

    bool operator==(const PassthroughSettings_t&) const = default;
};
static_assert(sizeof(PassthroughSettings_t) == 5);

/// These two pass between a stream's producer and its consumer unread.
struct PassthroughStreamInfo_t {
    uint8_t rgubData[32];
};

struct PassthroughImageData_t {
    uint64_t rulData[27];
};
static_assert(sizeof(PassthroughImageData_t) == 216);

/// A point at which the cameras have found the floor.
struct FloorDetectionPoint_t {
    uint8_t rgubReserved[16];
    HmdVector3_t vPosition;
    uint32_t unPadding;
};
static_assert(sizeof(FloorDetectionPoint_t) == 32);
static_assert(offsetof(FloorDetectionPoint_t, vPosition) == 16);

/// The two streams of camera images that show the room, and the switches that go with them.
class IVRCameraPassthroughInternal {
public:
    virtual EPassthroughError SetGraphicsDevice(const NativeDevice_t* pDevice) = 0;
    /// Not provided.
    virtual EPassthroughError SetUpStream() = 0;
    /// Whether marking one image as in use frees the others.
    virtual EPassthroughError GetStreamExclusiveUse(uint32_t unStream, bool* pbExclusive) = 0;
    virtual EPassthroughError GetStreamImageStates(uint32_t unStream, EVREye eEye,
                                                   EPassthroughImageState* peStates,
                                                   uint32_t unBufferSize) = 0;
    virtual EPassthroughError SetStreamImageInUse(uint32_t unStream, EVREye eEye,
                                                  uint32_t unImage) = 0;
    virtual EPassthroughError SetStreamImageData(uint32_t unStream, EVREye eEye, uint32_t unImage,
                                                 const PassthroughImageData_t* pData) = 0;
    virtual EPassthroughError GetStreamInfo(uint32_t unStream, PassthroughStreamInfo_t* pInfo) = 0;
    virtual EPassthroughError GetStreamImageHandle(uint32_t unStream, EVREye eEye, uint32_t unImage,
                                                   uint64_t* pulImage) = 0;
    /// Not provided.
    virtual EPassthroughError TearDownStream() = 0;
    virtual EPassthroughError GetCameraFrameFileDescriptor(uint32_t unStream, EVREye eEye,
                                                           uint32_t unImage,
                                                           int32_t* pnDescriptor) = 0;

    /// Whether the compositor is showing the room.
    virtual EPassthroughError GetRoomViewActive(bool* pbActive) = 0;
    virtual void SetRoomViewActive(bool bActive) = 0;
    /// Returns whether passthrough is on. `pSettings` may be null.
    virtual bool GetPassthroughSettings(PassthroughSettings_t* pSettings) = 0;
    /// A change posts `VREvent_PassthroughSettingsChanged`.
    virtual void SetPassthroughSettings(const PassthroughSettings_t* pSettings) = 0;
    /// A state that the users of the streams share, and a status that their producer publishes.
    virtual uint8_t GetPassthroughState() = 0;
    virtual void SetPassthroughState(uint8_t ucState) = 0;
    virtual EPassthroughError GetPassthroughStatus(int32_t* pnStatus) = 0;
    virtual void ClearStreamRequests() = 0;
    virtual EVRInitError ChangeApplicationType(EVRApplicationType eType) = 0;
    /// The time is seconds on the common timer, 0 before the first points. `pPoints` may be null.
    virtual void GetPublishedRecords(double* pflTime, uint64_t* pulCount,
                                     FloorDetectionPoint_t* pPoints, uint64_t ulBufferSize) = 0;

protected:
    ~IVRCameraPassthroughInternal() = default;
};

inline constexpr char IVRCameraPassthroughInternal_Version[] = "IVRCameraPassthroughInternal_001";

} // namespace vr
