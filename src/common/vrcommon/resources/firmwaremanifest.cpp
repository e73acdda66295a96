/*
 * Builds one JSON document from the firmware manifests of the enabled drivers, once per object.
 * Load walks the drivers in index order and MergeFile merges each file it can read and parse into
 * m_manifest, so the order decides which value wins.
 */
#include "vrcommon/resources/firmwaremanifest.h"

#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

bool CFirmwareManifest::Load(vr::IVRDriverManager* pDrivers, vr::IVRResources* pResources) {
    if (m_bLoaded || !pDrivers || !pResources)
        return m_bLoaded;
    // Set before any file is read: IsLoaded says that the drivers were gone through, not that a
    // manifest was found.
    m_bLoaded = true;

    std::string sFileName = GetEnvironmentVariableAsString("VR_FIRMWARE_MANIFEST_FILE");
    if (sFileName.empty())
        sFileName = "manifest.vrfirmware";
    for (uint32_t unDriver = 0; unDriver < pDrivers->GetDriverCount(); ++unDriver) {
        char rchName[260] = {};
        pDrivers->GetDriverName(unDriver, rchName, sizeof(rchName));
        if (pDrivers->IsEnabled(unDriver))
            MergeFile(*pResources, std::string("{") + rchName + "}/firmware/" + sFileName);
    }
    return true;
}

void CFirmwareManifest::MergeFile(vr::IVRResources& resources, const std::string& sPath) {
    // The call without a buffer asks for the size. Zero means that there is nothing to merge,
    // which is normal for a driver without firmware and is not logged.
    const uint32_t unSize = resources.LoadSharedResource(sPath.c_str(), nullptr, 0);
    if (unSize == 0)
        return;
    std::string sText(unSize, '\0');
    if (resources.LoadSharedResource(sPath.c_str(), sText.data(), unSize) != unSize) {
        LogInfo("Error! Unable to load firmware manifest %s after allocating memory\n",
                sPath.c_str());
        return;
    }

    Json::Value document;
    if (const EJsonResult eResult = Json_ParseString(sText, document)) {
        LogInfo("Loading of firmware manifest file (%s) not successful: (%d)\n", sPath.c_str(),
                eResult);
        return;
    }
    LogInfo("Add Json firmware manifest from %s\n", sPath.c_str());
    Json_MergeObjects(m_manifest, document);
}

CFirmwareManifest* GetFirmwareManifest() {
    static CFirmwareManifest s_manifest;
    return &s_manifest;
}
