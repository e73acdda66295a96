#include "statuspanel/basestations/runtimeaccess.h"

#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/resources/firmwaremanifest.h"

namespace {
vr::IAppCoreInternal* GetRuntimeInternal() {
    return static_cast<vr::IAppCoreInternal*>(
        vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr));
}
} // namespace

vr::IVRProperties* GetRuntimeProperties() {
    vr::IAppCoreInternal* pInternal = GetRuntimeInternal();
    return pInternal ? pInternal->GetPropertyManager() : nullptr;
}

vr::IVRPaths* GetRuntimePaths() {
    return vr::VRPaths();
}

vr::IVRDriverManager* GetRuntimeDriverManager() {
    return vr::VRDriverManager();
}

void LoadFirmwareManifest() {
    GetFirmwareManifest()->Load(vr::VRDriverManager(), vr::VRResources());
}
