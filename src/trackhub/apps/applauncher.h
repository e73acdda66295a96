#pragma once

#include "trackhub/apps/applist.h"

struct LaunchResult_t {
    vr::EVRApplicationError eError = vr::VRApplicationError_None;
    uint32_t unProcessId = 0; ///< 0 where the desktop opens a URL.
};

/// Whether the manifest says how to start the application.
bool HasKnownLaunchType(const AppManifest_t& manifest);

/// Starts the application, which learns its key from the environment, and records its process.
/// The text goes after the manifest's own arguments.
LaunchResult_t StartApplication(CAppList& list, const AppRecord_t& record,
                                const AppManifest_t& manifest, const std::string& sMoreArguments);
