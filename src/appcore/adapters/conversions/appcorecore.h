#pragma once

#include "tandril/appcorecore.h"

namespace vr::adapters {

EVRInitError InitAsScene(void* pUnused, const char* pchStartupInfo);
EVRInitError InitAsSceneWithoutInfo();
void* GetInterfaceWithoutError(const char* pchVersion);

/// The argument of the earlier root no longer changes the answer.
bool IsHmdPresent_004(uint32_t unUnused);

} // namespace vr::adapters
