/*
 * Defines the numbers by which applications, drivers and the input interface describe actions,
 * components and failures. Each enum is made from a list macro that holds pairs of name and
 * number, by handing it `VR_ENUMERATOR` as `X`. The same list can be expanded with another macro,
 * for instance to build a table of names, which then cannot fall out of step with the enum. Action
 * types belong to the application's side, while value types, visibility and the scalar enums
 * describe a driver's components.
 */
#pragma once

#include "tandril/enumlist.h"

#include <cstdint>

namespace vr {

// Each line but the last must end in a backslash. A `//` comment inside the list would swallow the
// entries after it, because lines are joined before comments are removed. The numbers are written
// out and jump from 4 to 20, so do not use them as indices into a dense table or loop over them
// without checking for the gap.
#define VR_INPUT_ACTION_TYPES(X)                                                                   \
    X(InputActionType_None, 0)                                                                     \
    X(InputActionType_Boolean, 1)                                                                  \
    X(InputActionType_Vector1, 2)                                                                  \
    X(InputActionType_Vector2, 3)                                                                  \
    X(InputActionType_Vector3, 4)                                                                  \
    X(InputActionType_Pose, 20)                                                                    \
    X(InputActionType_SimpleHaptic, 21)                                                            \
    X(InputActionType_Skeleton, 22)                                                                \
    X(InputActionType_EyeTracking, 23)

/// What an action of a manifest delivers.
enum EInputActionType : int32_t { VR_INPUT_ACTION_TYPES(VR_ENUMERATOR) };

// These numbers do not match those of `EInputActionType`, so convert by a switch and not by a
// cast. The value 3 is a pose here but `InputActionType_Vector2` there, and a pose action is 20.
// Only None or Unknown at 0 and Boolean at 1 happen to agree.
#define VR_INPUT_VALUE_TYPES(X)                                                                    \
    X(InputValueType_Unknown, 0)                                                                   \
    X(InputValueType_Boolean, 1)                                                                   \
    X(InputValueType_Scalar, 2)                                                                    \
    X(InputValueType_Pose, 3)                                                                      \
    X(InputValueType_Skeleton, 4)                                                                  \
    X(InputValueType_Haptic, 5)                                                                    \
    X(InputValueType_EyeTracking, 6)

/// What a driver's input component holds.
enum EInputValueType : int32_t { VR_INPUT_VALUE_TYPES(VR_ENUMERATOR) };

// List macros ignore the namespace and stay defined in every file that includes this header, so
// their names must be unique across the program.
#define VR_INPUT_VALUE_VISIBILITIES(X)                                                             \
    X(InputValueVisibility_None, 0)                                                                \
    X(InputValueVisibility_LumetraInternal, 1)                                                     \
    X(InputValueVisibility_AvailableButHidden, 2)                                                  \
    X(InputValueVisibility_Public, 3)

/// Who may bind to an input component.
enum EInputValueVisibility : int32_t { VR_INPUT_VALUE_VISIBILITIES(VR_ENUMERATOR) };

// Independent of `EVRScalarUnits`: a component needs one value from each list, which gives four
// combinations. With both at zero, it is an absolute value from 0 to 1.
#define VR_SCALAR_TYPES(X)                                                                         \
    X(VRScalarType_Absolute, 0)                                                                    \
    X(VRScalarType_Relative, 1)

/// Whether a scalar component reports a position or a change.
enum EVRScalarType : int32_t { VR_SCALAR_TYPES(VR_ENUMERATOR) };

// The choice decides where rest lies for a control that centres itself: a two-sided axis rests at
// 0 in the middle of its range, while 0 is the lower end of a one-sided one.
#define VR_SCALAR_UNITS(X)                                                                         \
    X(VRScalarUnits_NormalizedOneSided, 0)                                                         \
    X(VRScalarUnits_NormalizedTwoSided, 1)

/// The range of a scalar component: 0 to 1, or -1 to 1.
enum EVRScalarUnits : int32_t { VR_SCALAR_UNITS(VR_ENUMERATOR) };

// The numbers run from 0 to 20 without a gap, so a new error takes 21. Do not renumber entries,
// since separately built callers hold the old values. A number used twice would still compile, as
// enumerators may share a value, and the two errors could no longer be told apart.
#define VR_INPUT_ERRORS(X)                                                                         \
    X(VRInputError_None, 0)                                                                        \
    X(VRInputError_NameNotFound, 1)                                                                \
    X(VRInputError_WrongType, 2)                                                                   \
    X(VRInputError_InvalidHandle, 3)                                                               \
    X(VRInputError_InvalidParam, 4)                                                                \
    X(VRInputError_NoQuarn, 5)                                                                     \
    X(VRInputError_MaxCapacityReached, 6)                                                          \
    X(VRInputError_IPCError, 7)                                                                    \
    X(VRInputError_NoActiveActionSet, 8)                                                           \
    X(VRInputError_InvalidDevice, 9)                                                               \
    X(VRInputError_InvalidSkeleton, 10)                                                            \
    X(VRInputError_InvalidBoneCount, 11)                                                           \
    X(VRInputError_InvalidCompressedData, 12)                                                      \
    X(VRInputError_NoData, 13)                                                                     \
    X(VRInputError_BufferTooSmall, 14)                                                             \
    X(VRInputError_MismatchedActionManifest, 15)                                                   \
    X(VRInputError_MissingSkeletonData, 16)                                                        \
    X(VRInputError_InvalidBoneIndex, 17)                                                           \
    X(VRInputError_InvalidPriority, 18)                                                            \
    X(VRInputError_PermissionDenied, 19)                                                           \
    X(VRInputError_InvalidRenderModel, 20)

// Success is 0 and the enum converts to bool, so `if (error)` is true on failure. The fixed
// underlying type lets it hold any 32-bit value, even one that is not in the list; a switch over
// it should therefore have a default.
enum EVRInputError : int32_t { VR_INPUT_ERRORS(VR_ENUMERATOR) };

} // namespace vr
