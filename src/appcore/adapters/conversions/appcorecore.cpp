#include "appcore/adapters/conversions/appcorecore.h"

#include "appcore/adapters/latest.h"

namespace vr::adapters {

EVRInitError InitAsScene(void*, const char* pchStartupInfo) {
    return Latest<IAppCoreCore>().Init(VRApplication_Scene, pchStartupInfo);
}

EVRInitError InitAsSceneWithoutInfo() {
    return InitAsScene(nullptr, nullptr);
}

void* GetInterfaceWithoutError(const char* pchVersion) {
    return Latest<IAppCoreCore>().GetGenericInterface(pchVersion, nullptr);
}

bool IsHmdPresent_004(uint32_t) {
    return Latest<IAppCoreCore>().IsHmdPresent();
}

} // namespace vr::adapters
