#include "tandril/tandril_api.h"

#include "tandril_api/clientlibrary.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/nodestroy.h"

#include <atomic>
#include <mutex>

namespace vr {
namespace {

/// Connecting, disconnecting and the presence check take turns. Lookups do not wait for them.
constinit std::mutex g_lifecycleMutex;
constinit std::atomic<uint32_t> g_unInitToken = 0;

/// The library while there is a connection. A program that exits while connected keeps it loaded,
/// since its other threads may still be in there.
std::atomic<std::shared_ptr<CClientLibrary>>& ConnectedLibrary() {
    static CNoDestroy<std::atomic<std::shared_ptr<CClientLibrary>>> s_library;
    return *s_library;
}

std::shared_ptr<CClientLibrary> GetOrLoadLibrary(EVRInitError& eError) {
    std::shared_ptr<CClientLibrary> pLibrary = ConnectedLibrary().load();
    return pLibrary ? pLibrary : CClientLibrary::Load(eError);
}

template <class Interface>
Interface* GetInterface(const char* pchVersion) {
    return static_cast<Interface*>(VR_GetGenericInterface(pchVersion, nullptr));
}

} // namespace

uint32_t VR_InitInternal2(EVRInitError* peError, EVRApplicationType eType,
                          const char* pchStartupInfo) {
    const std::scoped_lock lock(g_lifecycleMutex);
    EVRInitError eError = VRInitError_None;
    if (const std::shared_ptr<CClientLibrary> pLibrary = GetOrLoadLibrary(eError)) {
        eError = pLibrary->GetCore().Init(eType, pchStartupInfo);
        if (!eError)
            ConnectedLibrary() = pLibrary;
    }
    if (peError)
        *peError = eError;
    return ++g_unInitToken;
}

void VR_ShutdownInternal() {
    const std::scoped_lock lock(g_lifecycleMutex);
    if (const std::shared_ptr<CClientLibrary> pLibrary = ConnectedLibrary().exchange(nullptr)) {
        ++g_unInitToken;
        pLibrary->GetCore().Cleanup();
    }
}

uint32_t VR_GetInitToken() {
    return g_unInitToken;
}

void* VR_GetGenericInterface(const char* pchVersion, EVRInitError* peError) {
    if (const std::shared_ptr<CClientLibrary> pLibrary = ConnectedLibrary().load())
        return pLibrary->GetCore().GetGenericInterface(pchVersion, peError);
    if (peError)
        *peError = VRInitError_Init_NotInitialized;
    return nullptr;
}

bool VR_IsInterfaceVersionValid(const char* pchVersion) {
    const std::shared_ptr<CClientLibrary> pLibrary = ConnectedLibrary().load();
    return pLibrary && pLibrary->GetCore().IsInterfaceVersionValid(pchVersion) == VRInitError_None;
}

bool VR_IsRuntimeInstalled() {
    return ConnectedLibrary().load() || CClientLibrary::IsInstalled();
}

bool VR_IsHmdPresent() {
    const std::scoped_lock lock(g_lifecycleMutex);
    EVRInitError eError = VRInitError_None;
    const std::shared_ptr<CClientLibrary> pLibrary = GetOrLoadLibrary(eError);
    return pLibrary && pLibrary->GetCore().IsHmdPresent();
}

const char* VR_GetVRInitErrorAsSymbol(EVRInitError eError) {
    return EVRInitErrorToString(eError);
}

IVRControlPanel* VRControlPanel() {
    return GetInterface<IVRControlPanel>(IVRControlPanel_Version);
}

IVRPaths* VRPaths() {
    return GetInterface<IVRPaths>(IVRPaths_Version);
}

IVRHeadsetView* VRHeadsetView() {
    return GetInterface<IVRHeadsetView>(IVRHeadsetView_Version);
}

IVRVirtualDisplay* VRVirtualDisplay() {
    return GetInterface<IVRVirtualDisplay>(IVRVirtualDisplay_Version);
}

ILiquidVR* LiquidVR() {
    return GetInterface<ILiquidVR>(ILiquidVR_Version);
}

} // namespace vr
