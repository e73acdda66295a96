/*
 * Defines the application roles, scene states and error codes as lists of name and value pairs,
 * from which the enums are generated. Each list macro takes another macro as its argument and
 * applies it to each pair, so the same list can also yield other things, such as a table of names.
 * The enums pass VR_ENUMERATOR, and their fixed 32-bit type keeps the size the same for each side
 * of the interface.
 */
#pragma once

#include "tandril/enumlist.h"

#include <cstdint>

namespace vr {

// Each entry hands X a name and its number, so X(VRApplication_Scene, 1) becomes the enumerator
// VRApplication_Scene with the value 1. A new entry needs a number of its own, and each line
// except the last must end in a backslash, or the list stops there. A line comment inside the list
// would swallow the entries after it, because the lines are joined before comments are removed.
#define VR_APPLICATION_TYPES(X)                                                                    \
    X(VRApplication_Other, 0)                                                                      \
    X(VRApplication_Scene, 1)                                                                      \
    X(VRApplication_Overlay, 2)                                                                    \
    X(VRApplication_Background, 3)                                                                 \
    X(VRApplication_Utility, 4)                                                                    \
    X(VRApplication_StatusPanel, 5)                                                                \
    X(VRApplication_QuarnWatchdog, 6)                                                              \
    X(VRApplication_Bootstrapper, 7)                                                               \
    X(VRApplication_WebHelper, 8)                                                                  \
    X(VRApplication_OpenXRInstance, 9)                                                             \
    X(VRApplication_OpenXRScene, 10)                                                               \
    X(VRApplication_OpenXROverlay, 11)                                                             \
    X(VRApplication_Zentra, 12)                                                                    \
    X(VRApplication_RoomView, 13)

/// The role in which a process connects.
enum EVRApplicationType : int32_t { VR_APPLICATION_TYPES(VR_ENUMERATOR) };

// The numbers don't follow the course of a launch: Quitting is 2 and Running is 3. Compare states
// for equality, since a test such as "at least Starting" would also take in Quitting and Waiting.
#define VR_SCENE_APPLICATION_STATES(X)                                                             \
    X(EVRSceneApplicationState_None, 0)                                                            \
    X(EVRSceneApplicationState_Starting, 1)                                                        \
    X(EVRSceneApplicationState_Quitting, 2)                                                        \
    X(EVRSceneApplicationState_Running, 3)                                                         \
    X(EVRSceneApplicationState_Waiting, 4)

/// Where the scene application is in its life.
enum EVRSceneApplicationState : int32_t { VR_SCENE_APPLICATION_STATES(VR_ENUMERATOR) };

// None is 0, so an error can be tested as a condition. The values have gaps, for example from 116
// to 200, so they can't serve as indexes into a dense table, and a loop over the codes should
// expand this list instead of counting.
#define VR_APPLICATION_ERRORS(X)                                                                   \
    X(VRApplicationError_None, 0)                                                                  \
    X(VRApplicationError_AppKeyAlreadyExists, 100)                                                 \
    X(VRApplicationError_NoManifest, 101)                                                          \
    X(VRApplicationError_NoApplication, 102)                                                       \
    X(VRApplicationError_InvalidIndex, 103)                                                        \
    X(VRApplicationError_UnknownApplication, 104)                                                  \
    X(VRApplicationError_IPCFailed, 105)                                                           \
    X(VRApplicationError_ApplicationAlreadyRunning, 106)                                           \
    X(VRApplicationError_InvalidManifest, 107)                                                     \
    X(VRApplicationError_InvalidApplication, 108)                                                  \
    X(VRApplicationError_LaunchFailed, 109)                                                        \
    X(VRApplicationError_ApplicationAlreadyStarting, 110)                                          \
    X(VRApplicationError_LaunchInProgress, 111)                                                    \
    X(VRApplicationError_OldApplicationQuitting, 112)                                              \
    X(VRApplicationError_TransitionAborted, 113)                                                   \
    X(VRApplicationError_LumetraIsExiting, 115)                                                    \
    X(VRApplicationError_WaitingForChaperone, 116)                                                 \
    X(VRApplicationError_BufferTooSmall, 200)                                                      \
    X(VRApplicationError_PropertyNotSet, 201)                                                      \
    X(VRApplicationError_UnknownProperty, 202)                                                     \
    X(VRApplicationError_InvalidParameter, 203)                                                    \
    X(VRApplicationError_NotImplemented, 300)

// Has one enumerator more than the list, so whatever else is generated from VR_APPLICATION_ERRORS
// has no entry for 114 and needs a fallback for it.
enum EVRApplicationError : int32_t {
    // No comma follows the expansion, because VR_ENUMERATOR has to end each enumerator with its
    // own; without that, the entry below would not parse. Its place after 300 does no harm, as
    // each value is given explicitly.
    VR_APPLICATION_ERRORS(VR_ENUMERATOR)

        VRApplicationError_IsTemplate = 114, ///< Reported by number.
};

} // namespace vr
