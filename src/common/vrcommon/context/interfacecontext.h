#pragma once

#include <functional>
#include <string>

// The process's table of interface pointers, through which common code reaches the runtime's
// services in the server, the client and the compositor alike. Any entry may be null. It is filled
// before other threads read it and emptied after they have stopped, so it has no lock.

/// The entries that every process asks for, in that order: (interface, accessor).
#define VR_CONTEXT_BASIC_ENTRIES(X)                                                                \
    X(IVRRenderModels, VRRenderModels)                                                             \
    X(IVRRenderModelsInternal, VRRenderModelsInternal)                                             \
    X(IVRResources, VRResources)                                                                   \
    X(IVRDriverManager, VRDriverManager)                                                           \
    X(IVRSettings, VRSettings)                                                                     \
    X(IVRSettingsInternal, VRSettingsInternal)                                                     \
    X(IVRPaths, VRPaths)                                                                           \
    X(IVRPathsInternal, VRPathsInternal)                                                           \
    X(IVRProperties, VRProperties)                                                                 \
    X(IVRPropertiesInternal, VRPropertiesInternal)                                                 \
    X(ITrackHubInternal, TrackHubInternal)                                                         \
    X(IVRDriverInputInternal, VRDriverInputInternal)                                               \
    X(IVRSystemLayerInternal, VRSystemLayerInternal)                                               \
    X(IAppCoreInternal, AppCoreInternal)                                                           \
    X(ILocalizationManager, LocalizationManager)                                                   \
    X(ISceneMixerSystemInternal, SceneMixerSystemInternal)                                         \
    X(IVRInput, VRInput)                                                                           \
    X(IVRInputInternal, VRInputInternal)                                                           \
    X(IVRChaperone, VRChaperone)                                                                   \
    X(IVRChaperoneSetup, VRChaperoneSetup)                                                         \
    X(IVRChaperoneInternal, VRChaperoneInternal)                                                   \
    X(IVRChaperoneServerDriver, VRChaperoneServerDriver)                                           \
    X(IVRApplications, VRApplications)                                                             \
    X(IVRSystem, VRSystem)                                                                         \
    X(IVRMailbox, VRMailbox)                                                                       \
    X(IVRDebug, VRDebug)                                                                           \
    X(IVRBlockQueue, VRBlockQueue)                                                                 \
    X(IVRControlPanel, VRControlPanel)                                                             \
    X(IVRApplicationsInternal, VRApplicationsInternal)                                             \
    X(IVRNotificationsInternal, VRNotificationsInternal)

/// The entries that a client can only fill once it has reached the compositor.
#define VR_CONTEXT_OVERLAY_ENTRIES(X)                                                              \
    X(IVROverlay, VROverlay)                                                                       \
    X(IVROverlayInternal, VROverlayInternal)                                                       \
    X(IVRExtendedDisplay, VRExtendedDisplay)                                                       \
    X(IVRTrackedCameraInternal, VRTrackedCameraInternal)                                           \
    X(IVRCameraPassthroughInternal, VRCameraPassthroughInternal)                                   \
    X(IVRDriverDirectInternal, VRDriverDirectInternal)

#define VR_CONTEXT_ENTRIES(X) VR_CONTEXT_BASIC_ENTRIES(X) VR_CONTEXT_OVERLAY_ENTRIES(X)

#define VR_DECLARE_CONTEXT_ENTRY(Interface, Accessor)                                              \
    namespace vr {                                                                                 \
    class Interface;                                                                               \
    }                                                                                              \
    namespace vr_internal {                                                                        \
    vr::Interface* Accessor();                                                                     \
    }
VR_CONTEXT_ENTRIES(VR_DECLARE_CONTEXT_ENTRY)
#undef VR_DECLARE_CONTEXT_ENTRY

/// Answers a version string with a pointer to exactly that interface class, or with null.
using InterfaceFactory_t = std::function<void*(const char* pchVersion)>;

/// Fills the basic entries, and with `bFull` the overlay entries too. They are emptied at exit.
void InitInterfaceContext(const InterfaceFactory_t& factory, bool bFull);

void ClearInterfaceContext();

/// The file behind a resource name; empty in a process without `vr::IVRResources`.
std::string GetResourceFullPath(const std::string& sResourceName);

namespace vr_internal {

void CacheOverlayInterfaces(const InterfaceFactory_t& factory);
void CacheDriverDirectInterface(const InterfaceFactory_t& factory);

/// The token's text in the current language, with "%1$s" to "%3$s" replaced by the arguments.
/// In a process without a localisation manager, the token itself.
std::string Localize(const std::string& sContext, const std::string& sToken,
                     const std::string& sArg1 = {}, const std::string& sArg2 = {},
                     const std::string& sArg3 = {});

} // namespace vr_internal
