#pragma once

#include "tandril/deviceenums.h"
#include "tandril/eventtypes.h"
#include "tandril/handles.h"
#include "tandril/propertyids.h"

#include <cstddef>
#include <cstdint>

namespace vr {

enum EVRMouseButton : uint32_t {
    VRMouseButton_None = 0,
    VRMouseButton_Left = 1,
    VRMouseButton_Right = 2,
    VRMouseButton_Middle = 4,
};

/// What a `VREvent_RoomSetupChanged` committed.
enum ERoomSetupChange : uint32_t {
    RoomSetupChange_Cleared = 0,
    RoomSetupChange_FloorHeight = 1,
    RoomSetupChange_PlayArea = 2,
};

struct ButtonEventData_t {
    EVRButtonId eButton;
};

/// The position is in the overlay's mouse units.
struct MouseEventData_t {
    float x, y;
    EVRMouseButton eButton;
    uint32_t unCursorIndex;
};

struct ScrollEventData_t {
    float flDeltaX, flDeltaY;
    uint32_t unReserved;
    float flViewportScale;
    uint32_t unCursorIndex;
};

struct TouchPadEventData_t {
    bool bFingerDown;
    float flSecondsFingerDown;
    float flFirstX, flFirstY;
    float flCurrentX, flCurrentY;
};

struct OverlayEventData_t {
    VROverlayHandle_t ulOverlayHandle;
    PathHandle_t ulDevicePath;
    uint64_t ulRawBlock; ///< The block of pixels that an image event is about; 0 for a file.
    uint32_t unCursorIndex;
};

struct KeyboardEventData_t {
    char rchInput[8]; ///< UTF-8, padded with zeros; not terminated when full.
    uint64_t ulUserValue;
    VROverlayHandle_t ulOverlayHandle;
};

struct NotificationEventData_t {
    uint64_t ulUserValue;
    VRNotificationId_t unId;
};

struct ProcessEventData_t {
    uint32_t unPid;
    uint32_t unOldPid;
    bool bForced;
    bool bConnectionLost;
};

struct ApplicationLaunchEventData_t {
    uint32_t unPid;
    uint32_t unArgumentsHandle;
};

struct PropertyEventData_t {
    PropertyContainerHandle_t ulContainer;
    ETrackedDeviceProperty eProperty;
};

struct PathEventData_t {
    PropertyContainerHandle_t ulContainer;
    PathHandle_t ulPath;
};

struct HapticEventData_t {
    PropertyContainerHandle_t ulContainer;
    VRInputComponentHandle_t ulComponent;
    float flDurationSeconds;
    float flFrequency; ///< Hertz.
    float flAmplitude; ///< 0 to 1.
};

/// The texts travel as the path handles that stand for them.
struct BindingLoadEventData_t {
    PropertyContainerHandle_t ulAppContainer;
    PathHandle_t ulErrorPath;
    PathHandle_t ulUrlPath;
    PathHandle_t ulNamePath;
};

/// The texts travel as the path handles that stand for them.
struct ManifestLoadEventData_t {
    PathHandle_t ulAppKeyPath;
    PathHandle_t ulErrorPath;
    PathHandle_t ulErrorParameterPath;
    PathHandle_t ulManifestPath;
};

/// How far a long press has come.
struct InputProgressEventData_t {
    PropertyContainerHandle_t ulAppContainer;
    PathHandle_t ulIconPath; ///< Names a text in that container.
    PathHandle_t ulDevicePath;
    PathHandle_t ulInputSourcePath;
    PathHandle_t ulActionPath;
    double flProgress; ///< 0 to 1.
};

struct UniverseEventData_t {
    uint64_t ulPreviousUniverse;
    uint64_t ulCurrentUniverse;
};

struct RoomSetupStepEventData_t {
    int32_t nStep;
    bool bFlag;
};

struct ScreenshotEventData_t {
    ScreenshotHandle_t unHandle;
    uint32_t unType; ///< An `EVRScreenshotType`.
};

/// An event's data; its type says which member holds. `{}` zeroes all of it.
union VREventData_t {
    uint64_t rulWords[6];
    ButtonEventData_t button;
    MouseEventData_t mouse;
    ScrollEventData_t scroll;
    TouchPadEventData_t touchPad;
    OverlayEventData_t overlay;
    KeyboardEventData_t keyboard;
    NotificationEventData_t notification;
    ProcessEventData_t process;
    ApplicationLaunchEventData_t applicationLaunch;
    PropertyEventData_t property;
    PathEventData_t path;
    HapticEventData_t haptic;
    BindingLoadEventData_t bindingLoad;
    ManifestLoadEventData_t manifestLoad;
    InputProgressEventData_t inputProgress;
    UniverseEventData_t universe;
    RoomSetupStepEventData_t roomSetupStep;
    ScreenshotEventData_t screenshot;
    ERoomSetupChange eRoomSetupChange;
    SpatialAnchorHandle_t unAnchor;
    uint32_t unStatus; ///< `VREvent_StatusUpdate`.
    uint32_t unHdcpError;
    uint32_t unMessageOverlayResponse;
    uint32_t unShowUIPage;
    int32_t nBrowserIndex; ///< `VREvent_ShowDevTools`.
    int32_t nFidelityLevel;
    float flIpdMeters;
    float flProgress; ///< 0 to 1.
    float flVolume;   ///< 0 to 1.
    bool bMuted;
};
static_assert(sizeof(VREventData_t) == 48);

struct VREvent_t {
    EVREventType eType;
    TrackedDeviceIndex_t unDeviceIndex;
    float flAgeSeconds;
    VREventData_t data;
};
static_assert(sizeof(VREvent_t) == 64);
static_assert(offsetof(VREvent_t, data) == 16);

} // namespace vr
