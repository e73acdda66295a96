/*
 * Connects the test's own process to a private system, asks for interfaces by version string and
 * disconnects again when the fixture is destroyed.
 */
#pragma once

#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"

#include <gmock/gmock.h>

/// A private system in which the test's own process is the application.
class ClientLibrary : public support::StoppedSystem {
protected:
    ClientLibrary() {
        for (const char* pchKey : {"startCompositorFromAppLaunch", "startDashboardFromAppLaunch"})
            SetSetting("lumetra", pchKey, false);
    }
    ~ClientLibrary() override { vr::VR_ShutdownInternal(); }

    /// Ends the previous connection first.
    static vr::EVRInitError Init(vr::EVRApplicationType eType, const char* pchInfo = nullptr) {
        vr::VR_ShutdownInternal();
        vr::EVRInitError eError = vr::VRInitError_Init_NotInitialized;
        vr::VR_InitInternal2(&eError, eType, pchInfo);
        return eError;
    }

    static vr::EVRInitError AskFor(const char* pchVersion) {
        // Starts as an error: if a successful call left it untouched, the check below would see an
        // interface together with an error and fail.
        vr::EVRInitError eError = vr::VRInitError_Init_Internal;
        const void* pInterface = vr::VR_GetGenericInterface(pchVersion, &eError);
        EXPECT_EQ(pInterface == nullptr, eError != vr::VRInitError_None) << pchVersion;
        return eError;
    }

    static size_t CountServers() { return os::FindProcessesByName("trackhub").size(); }
};
