#pragma once

#include "tandril/drivermanager.h"
#include "tandril/resources.h"

#include <json/value.h>

/// The firmware that the system can offer: the enabled drivers' "manifest.vrfirmware" files as one
/// document, in which a later driver's values win. Load it before other threads read it.
class CFirmwareManifest {
public:
    /// Only the first call that has both interfaces loads anything.
    bool Load(vr::IVRDriverManager* pDrivers, vr::IVRResources* pResources);

    bool IsLoaded() const { return m_bLoaded; }
    const Json::Value& GetManifest() const { return m_manifest; }

private:
    void MergeFile(vr::IVRResources& resources, const std::string& sPath);

    bool m_bLoaded = false;
    Json::Value m_manifest;
};

CFirmwareManifest* GetFirmwareManifest();
