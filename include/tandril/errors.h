/*
 * Defines the result codes of the settings, scene mixer, overlay, render model and tracked camera
 * calls. Each family is written once as a list macro, whose rows hand a name and a number to
 * whichever macro is passed in as `X`, and the enumeration after it expands that list with
 * `VR_ENUMERATOR`. Another expansion, such as a name table, can reuse the same rows, so a code
 * added to a list reaches both. In each family 0 is the `_None` value, so a zeroed variable reads
 * as no error.
 */
#pragma once

#include "tandril/enumlist.h"

#include <cstdint>

namespace vr {

// The rows have no separators, because what `X` expands to must bring its own: with
// `VR_ENUMERATOR` the second row becomes `VRSettingsError_IPCFailed = 1,`. Each line but the last
// ends in a backslash, so a row added at the end needs one on the row before it. A `//` comment
// within the list would swallow the rows below, as lines are joined before comments are removed.
// The value 4 has no name here, so the numbers can't serve as positions in an array built from the
// rows.
#define VR_SETTINGS_ERRORS(X)                                                                      \
    X(VRSettingsError_None, 0)                                                                     \
    X(VRSettingsError_IPCFailed, 1)                                                                \
    X(VRSettingsError_WriteFailed, 2)                                                              \
    X(VRSettingsError_ReadFailed, 3)                                                               \
    X(VRSettingsError_UnsetSettingHasNoDefault, 5)                                                 \
    X(VRSettingsError_AccessDenied, 6)

// The fixed underlying type keeps the enumeration at 32 bits under any compiler, and lets it hold
// a number that has no enumerator, such as 4, without undefined behaviour.
enum EVRSettingsError : int32_t { VR_SETTINGS_ERRORS(VR_ENUMERATOR) };

// Numbers are unique only within their own family: 100 is `SceneMixerError_IncompatibleVersion`
// here, but also `VRRenderModelError_Loading` and `VRTrackedCameraError_OperationFailed`. A bare
// number therefore has to travel with the knowledge of which enumeration it came from.
#define VR_SCENE_MIXER_ERRORS(X)                                                                   \
    X(SceneMixerError_None, 0)                                                                     \
    X(SceneMixerError_RequestFailed, 1)                                                            \
    X(SceneMixerError_IncompatibleVersion, 100)                                                    \
    X(SceneMixerError_DoNotHaveFocus, 101)                                                         \
    X(SceneMixerError_InvalidTexture, 102)                                                         \
    X(SceneMixerError_IsNotSceneApplication, 103)                                                  \
    X(SceneMixerError_TextureIsOnWrongDevice, 104)                                                 \
    X(SceneMixerError_TextureUsesUnsupportedFormat, 105)                                           \
    X(SceneMixerError_SharedTexturesNotSupported, 106)                                             \
    X(SceneMixerError_IndexOutOfRange, 107)                                                        \
    X(SceneMixerError_AlreadySubmitted, 108)                                                       \
    X(SceneMixerError_InvalidBounds, 109)                                                          \
    X(SceneMixerError_AlreadySet, 110)

// The enumerators are unscoped and land directly in namespace `vr`, so the family's prefix is what
// keeps the `_None` of one list from clashing with that of another.
enum ESceneMixerError : int32_t { VR_SCENE_MIXER_ERRORS(VR_ENUMERATOR) };

// After 0 the values run from 10 to 33 without 28. Two rows given the same number would still
// compile as an enumeration, so check a new value against the list by hand.
#define VR_OVERLAY_ERRORS(X)                                                                       \
    X(VROverlayError_None, 0)                                                                      \
    X(VROverlayError_UnknownOverlay, 10)                                                           \
    X(VROverlayError_InvalidHandle, 11)                                                            \
    X(VROverlayError_PermissionDenied, 12)                                                         \
    X(VROverlayError_OverlayLimitExceeded, 13)                                                     \
    X(VROverlayError_WrongVisibilityType, 14)                                                      \
    X(VROverlayError_KeyTooLong, 15)                                                               \
    X(VROverlayError_NameTooLong, 16)                                                              \
    X(VROverlayError_KeyInUse, 17)                                                                 \
    X(VROverlayError_WrongTransformType, 18)                                                       \
    X(VROverlayError_InvalidTrackedDevice, 19)                                                     \
    X(VROverlayError_InvalidParameter, 20)                                                         \
    X(VROverlayError_ThumbnailCantBeDestroyed, 21)                                                 \
    X(VROverlayError_ArrayTooSmall, 22)                                                            \
    X(VROverlayError_RequestFailed, 23)                                                            \
    X(VROverlayError_InvalidTexture, 24)                                                           \
    X(VROverlayError_UnableToLoadFile, 25)                                                         \
    X(VROverlayError_KeyboardAlreadyInUse, 26)                                                     \
    X(VROverlayError_NoNeighbor, 27)                                                               \
    X(VROverlayError_TooManyMaskPrimitives, 29)                                                    \
    X(VROverlayError_BadMaskPrimitive, 30)                                                         \
    X(VROverlayError_TextureAlreadyLocked, 31)                                                     \
    X(VROverlayError_TextureLockCapacityReached, 32)                                               \
    X(VROverlayError_TextureNotLocked, 33)

enum EVROverlayError : int32_t { VR_OVERLAY_ERRORS(VR_ENUMERATOR) };

// `VRRenderModelError_Loading` is nonzero, so a caller that only compares with
// `VRRenderModelError_None` treats it like a failure. To tell it apart, test for it by name.
#define VR_RENDER_MODEL_ERRORS(X)                                                                  \
    X(VRRenderModelError_None, 0)                                                                  \
    X(VRRenderModelError_Loading, 100)                                                             \
    X(VRRenderModelError_InvalidArg, 300)                                                          \
    X(VRRenderModelError_InvalidModel, 301)                                                        \
    X(VRRenderModelError_NoShapes, 302)                                                            \
    X(VRRenderModelError_MultipleShapes, 303)                                                      \
    X(VRRenderModelError_TooManyVertices, 304)                                                     \
    X(VRRenderModelError_MultipleTextures, 305)                                                    \
    X(VRRenderModelError_InvalidTexture, 400)

// Unlike the other enumerations, this one holds more than its list. Whatever else expands
// `VR_RENDER_MODEL_ERRORS` sees neither 306 nor 308, and has to cope with a value that has no row.
enum EVRRenderModelError : int32_t {
    // The expansion ends with the comma of its last row, `VRRenderModelError_InvalidTexture =
    // 400,`, which is why more enumerators can follow directly.
    VR_RENDER_MODEL_ERRORS(VR_ENUMERATOR)

    // These two are reported by number.
    VRRenderModelError_BufferTooSmall = 306,
    // The number must be spelled out: without it the compiler would continue from 306 and give
    // 307.
    VRRenderModelError_TooFewTextureCoordinates = 308,
};

// After 0 the values run from 100 to 115 without a gap.
#define VR_TRACKED_CAMERA_ERRORS(X)                                                                \
    X(VRTrackedCameraError_None, 0)                                                                \
    X(VRTrackedCameraError_OperationFailed, 100)                                                   \
    X(VRTrackedCameraError_InvalidHandle, 101)                                                     \
    X(VRTrackedCameraError_InvalidFrameHeaderVersion, 102)                                         \
    X(VRTrackedCameraError_OutOfHandles, 103)                                                      \
    X(VRTrackedCameraError_IPCFailure, 104)                                                        \
    X(VRTrackedCameraError_NotSupportedForThisDevice, 105)                                         \
    X(VRTrackedCameraError_SharedMemoryFailure, 106)                                               \
    X(VRTrackedCameraError_FrameBufferingFailure, 107)                                             \
    X(VRTrackedCameraError_StreamSetupFailure, 108)                                                \
    X(VRTrackedCameraError_InvalidGLTextureId, 109)                                                \
    X(VRTrackedCameraError_InvalidSharedTextureHandle, 110)                                        \
    X(VRTrackedCameraError_FailedToGetGLTextureId, 111)                                            \
    X(VRTrackedCameraError_SharedTextureFailure, 112)                                              \
    X(VRTrackedCameraError_NoFrameAvailable, 113)                                                  \
    X(VRTrackedCameraError_InvalidArgument, 114)                                                   \
    X(VRTrackedCameraError_InvalidFrameBufferSize, 115)

// `VR_ENUMERATOR` also accepts and ignores arguments after the value, so a row could carry more
// columns for another expansion without changing this enumeration.
enum EVRTrackedCameraError : int32_t { VR_TRACKED_CAMERA_ERRORS(VR_ENUMERATOR) };

} // namespace vr
