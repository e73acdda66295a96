#pragma once

#include "tandril/enumlist.h"

#include <cstdint>

namespace vr {

#define VR_DEVICE_CLASSES(X)                                                                       \
    X(TrackedDeviceClass_Invalid, 0)                                                               \
    X(TrackedDeviceClass_HMD, 1)                                                                   \
    X(TrackedDeviceClass_Controller, 2)                                                            \
    X(TrackedDeviceClass_GenericTracker, 3)                                                        \
    X(TrackedDeviceClass_TrackingReference, 4)                                                     \
    X(TrackedDeviceClass_DisplayRedirect, 5)

/// What kind of device occupies a device index.
enum ETrackedDeviceClass : int32_t { VR_DEVICE_CLASSES(VR_ENUMERATOR) };

#define VR_CONTROLLER_ROLES(X)                                                                     \
    X(TrackedControllerRole_Invalid, 0)                                                            \
    X(TrackedControllerRole_LeftHand, 1)                                                           \
    X(TrackedControllerRole_RightHand, 2)                                                          \
    X(TrackedControllerRole_OptOut, 3)                                                             \
    X(TrackedControllerRole_Max, 5)

/// Which hand holds a controller.
enum ETrackedControllerRole : int32_t {
    VR_CONTROLLER_ROLES(VR_ENUMERATOR)

    /// Role hints of drivers, which applications never see under these names.
    TrackedControllerRole_Treadmill = 4,
    TrackedControllerRole_Stylus = 5,
};

#define VR_TRACKER_ROLES(X)                                                                        \
    X(TrackerRole_None, 0)                                                                         \
    X(TrackerRole_Handed, 1)                                                                       \
    X(TrackerRole_LeftFoot, 2)                                                                     \
    X(TrackerRole_RightFoot, 3)                                                                    \
    X(TrackerRole_LeftShoulder, 4)                                                                 \
    X(TrackerRole_RightShoulder, 5)                                                                \
    X(TrackerRole_LeftElbow, 6)                                                                    \
    X(TrackerRole_RightElbow, 7)                                                                   \
    X(TrackerRole_LeftKnee, 8)                                                                     \
    X(TrackerRole_RightKnee, 9)                                                                    \
    X(TrackerRole_LeftWrist, 10)                                                                   \
    X(TrackerRole_RightWrist, 11)                                                                  \
    X(TrackerRole_LeftAnkle, 12)                                                                   \
    X(TrackerRole_RightAnkle, 13)                                                                  \
    X(TrackerRole_Waist, 14)                                                                       \
    X(TrackerRole_Chest, 15)                                                                       \
    X(TrackerRole_Camera, 16)                                                                      \
    X(TrackerRole_Keyboard, 17)

/// Where the user wears a generic tracker.
enum ETrackerRole : int32_t { VR_TRACKER_ROLES(VR_ENUMERATOR) };

#define VR_BUTTON_IDS(X)                                                                           \
    X(k_EButton_System, 0)                                                                         \
    X(k_EButton_ApplicationMenu, 1)                                                                \
    X(k_EButton_Grip, 2)                                                                           \
    X(k_EButton_DPad_Left, 3)                                                                      \
    X(k_EButton_DPad_Up, 4)                                                                        \
    X(k_EButton_DPad_Right, 5)                                                                     \
    X(k_EButton_DPad_Down, 6)                                                                      \
    X(k_EButton_A, 7)                                                                              \
    X(k_EButton_ProximitySensor, 31)                                                               \
    X(k_EButton_Axis0, 32)                                                                         \
    X(k_EButton_Axis1, 33)                                                                         \
    X(k_EButton_Axis2, 34)                                                                         \
    X(k_EButton_Axis3, 35)                                                                         \
    X(k_EButton_Axis4, 36)

/// A button's bit in the masks of `VRControllerState_t`.
enum EVRButtonId : int32_t { VR_BUTTON_IDS(VR_ENUMERATOR) };

#define VR_CONTROLLER_AXIS_TYPES(X)                                                                \
    X(k_eControllerAxis_None, 0)                                                                   \
    X(k_eControllerAxis_TrackPad, 1)                                                               \
    X(k_eControllerAxis_Joystick, 2)                                                               \
    X(k_eControllerAxis_Trigger, 3)

/// What drives an axis of `VRControllerState_t`.
enum EVRControllerAxisType : int32_t { VR_CONTROLLER_AXIS_TYPES(VR_ENUMERATOR) };

} // namespace vr
