#pragma once

#include "tandril/applications.h"
#include "tandril/chaperone.h"
#include "tandril/chaperonesetup.h"
#include "tandril/controlpanel.h"
#include "tandril/debug.h"
#include "tandril/drivermanager.h"
#include "tandril/extendeddisplay.h"
#include "tandril/headsetview.h"
#include "tandril/input.h"
#include "tandril/iobuffer.h"
#include "tandril/liquidvr.h"
#include "tandril/notifications.h"
#include "tandril/overlay.h"
#include "tandril/overlayview.h"
#include "tandril/paths.h"
#include "tandril/rendermodels.h"
#include "tandril/resources.h"
#include "tandril/scenemixer.h"
#include "tandril/screenshots.h"
#include "tandril/settings.h"
#include "tandril/spatialanchors.h"
#include "tandril/system.h"
#include "tandril/trackedcamera.h"
#include "tandril/virtualdisplay.h"

// What an application includes. It links `tandril_api`, which finds the runtime and loads its
// client library:
//
//     if (vr::EVRInitError eError = vr::VR_Init(vr::VRApplication_Scene))
//         return Fail(vr::VR_GetVRInitErrorAsSymbol(eError));
//     vr::VRSystem()->GetRecommendedRenderTargetSize(&unWidth, &unHeight);
//     vr::VR_ShutdownInternal();

#define TANDRIL_API extern "C" __attribute__((visibility("default")))

namespace vr {

/// The version of these headers. An older runtime refuses VR_Init.
inline constexpr uint32_t k_unSdkVersionMajor = 2;
inline constexpr uint32_t k_unSdkVersionMinor = 15;
inline constexpr uint32_t k_unSdkVersionBuild = 6;

/// Connects to the system, starting it if that type of application may. `pchStartupInfo` is a JSON
/// object or null. Returns the new init token.
TANDRIL_API uint32_t VR_InitInternal2(EVRInitError* peError, EVRApplicationType eType,
                                      const char* pchStartupInfo);

/// Disconnects and unloads the client library, so no thread may use an interface any more.
/// It does nothing while there is no connection.
TANDRIL_API void VR_ShutdownInternal();

/// Changes with every connection and disconnection, and tells that kept interfaces are stale.
TANDRIL_API uint32_t VR_GetInitToken();

/// These two need a connection. `peError` may be null.
TANDRIL_API void* VR_GetGenericInterface(const char* pchVersion, EVRInitError* peError);
TANDRIL_API bool VR_IsInterfaceVersionValid(const char* pchVersion);

/// These three need none.
TANDRIL_API bool VR_IsRuntimeInstalled();
TANDRIL_API bool VR_IsHmdPresent();
TANDRIL_API const char* VR_GetVRInitErrorAsSymbol(EVRInitError eError);

/// Each is null without a connection, and when the system does not offer it.
TANDRIL_API IVRControlPanel* VRControlPanel();
TANDRIL_API IVRPaths* VRPaths();
TANDRIL_API IVRHeadsetView* VRHeadsetView();
TANDRIL_API IVRVirtualDisplay* VRVirtualDisplay();
TANDRIL_API ILiquidVR* LiquidVR();

/// Keeps an interface for as long as the connection lasts that it came from. For one thread.
class CTandrilContext {
public:
    /// Null while the interface cannot be had; the next call asks again.
    void* Get(const char* pchVersion) {
        CheckClear();
        if (!m_pInterface)
            m_pInterface = VR_GetGenericInterface(pchVersion, nullptr);
        return m_pInterface;
    }

private:
    void CheckClear() {
        if (const uint32_t unToken = VR_GetInitToken(); unToken != m_unToken) {
            m_unToken = unToken;
            m_pInterface = nullptr;
        }
    }

    uint32_t m_unToken = 0;
    void* m_pInterface = nullptr;
};

/// Defines a function that gives the latest version of an interface, or null, on any thread.
#define TANDRIL_ACCESSOR(Interface, Accessor)                                                      \
    inline ::vr::Interface* Accessor() {                                                           \
        static thread_local ::vr::CTandrilContext s_context;                                       \
        return static_cast<::vr::Interface*>(s_context.Get(::vr::Interface##_Version));            \
    }

TANDRIL_ACCESSOR(ISceneMixer, SceneMixer)
TANDRIL_ACCESSOR(IVRApplications, VRApplications)
TANDRIL_ACCESSOR(IVRChaperone, VRChaperone)
TANDRIL_ACCESSOR(IVRChaperoneSetup, VRChaperoneSetup)
TANDRIL_ACCESSOR(IVRDebug, VRDebug)
TANDRIL_ACCESSOR(IVRDriverManager, VRDriverManager)
TANDRIL_ACCESSOR(IVRExtendedDisplay, VRExtendedDisplay)
TANDRIL_ACCESSOR(IVRInput, VRInput)
TANDRIL_ACCESSOR(IVRIOBuffer, VRIOBuffer)
TANDRIL_ACCESSOR(IVRNotifications, VRNotifications)
TANDRIL_ACCESSOR(IVROverlay, VROverlay)
TANDRIL_ACCESSOR(IVROverlayView, VROverlayView)
TANDRIL_ACCESSOR(IVRRenderModels, VRRenderModels)
TANDRIL_ACCESSOR(IVRResources, VRResources)
TANDRIL_ACCESSOR(IVRScreenshots, VRScreenshots)
TANDRIL_ACCESSOR(IVRSettings, VRSettings)
TANDRIL_ACCESSOR(IVRSpatialAnchors, VRSpatialAnchors)
TANDRIL_ACCESSOR(IVRSystem, VRSystem)
TANDRIL_ACCESSOR(IVRTrackedCamera, VRTrackedCamera)

/// Connects, and makes sure that the runtime is no older than these headers. After a failure there
/// is no connection.
inline EVRInitError VR_Init(EVRApplicationType eType, const char* pchStartupInfo = nullptr) {
    EVRInitError eError = VRInitError_None;
    VR_InitInternal2(&eError, eType, pchStartupInfo);
    if (eError)
        return eError;

    IVRSystem* pSystem = VR_IsInterfaceVersionValid(IVRSystem_Version) ? VRSystem() : nullptr;
    eError = pSystem ? pSystem->SetClientSdkVersion(k_unSdkVersionMajor, k_unSdkVersionMinor,
                                                    k_unSdkVersionBuild)
                     : VRInitError_Init_InterfaceNotFound;
    if (eError == VRInitError_Init_ClientVersionAlreadyProvided)
        return VRInitError_None;
    if (eError)
        VR_ShutdownInternal();
    return eError;
}

} // namespace vr
