#pragma once

#include "tandril/appcorecore.h"

namespace vr::adapters {

EVRInitError InitAsScene(void* pUnused, const char* pchStartupInfo);
EVRInitError InitAsSceneWithoutInfo();
void* GetInterfaceWithoutError(const char* pchVersion);

} // namespace vr::adapters
