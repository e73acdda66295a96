#pragma once

#include "tandril/applications.h"

#include <string>

class CVRMsg_ApplicationInfo_Manifest;

/// Reads a text property from an application's manifest. sValue is only written on success.
vr::EVRApplicationError
GetApplicationPropertyString(vr::EVRApplicationProperty eProperty,
                             const CVRMsg_ApplicationInfo_Manifest& manifest, std::string& sValue);
