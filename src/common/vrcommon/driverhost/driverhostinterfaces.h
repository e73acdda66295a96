#pragma once

#include "tandril/applications.h"
#include "tandril/drivercontext.h"
#include "tandril/driverhost.h"
#include "tandril/driverinput.h"
#include "tandril/drivermanager.h"
#include "tandril/paths.h"
#include "tandril/properties.h"
#include "tandril/resources.h"
#include "tandril/settings.h"

/// The server's interfaces that a driver asks its context for once, in Init. The host, settings,
/// log, driver manager and resources are there once Fetch succeeded; the others may be null.
struct DriverHostInterfaces_t {
    /// Forgets what an earlier Fetch found, then asks for every interface. False when the context
    /// is null or lacks one of those that must be there.
    bool Fetch(vr::IVRDriverContext* pDriverContext);

    vr::IVRDriverContext* pContext = nullptr;
    vr::ITrackHubDriverHost* pHost = nullptr;
    vr::IVRSettings* pSettings = nullptr;
    vr::IVRProperties* pProperties = nullptr;
    vr::IVRDriverLog* pLog = nullptr;
    vr::IVRDriverManager* pDriverManager = nullptr;
    vr::IVRResources* pResources = nullptr;
    vr::IVRDriverInput* pInput = nullptr;
    vr::IVRPaths* pPaths = nullptr;
    vr::IVRApplications* pApplications = nullptr;
};
