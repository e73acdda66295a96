/*
 * Finds render models on disk and reads the info files beside them, keeping the results by model
 * name and by device. A device's info starts from the one by name, and where the device is fully
 * simulated its paths are changed to those of the real inputs. One mutex guards the name list and
 * both caches, but is released during slow or outside calls, so two threads may do the same work
 * and the later result stays. Infos carry the skins version they were read under, and a changed
 * version makes them stale.
 */
#include "vrcommon/rendermodels/modelcatalog.h"

#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/threadwatchdog.h"

namespace {

constexpr const char* k_pchModelsDirectory = "rendermodels";

// A missing file gives nothing and is not logged, while an empty or unreadable one is.
std::optional<Json::Value> ReadInfoFile(const std::string& sPath) {
    if (!FileExists(sPath))
        return std::nullopt;
    const std::string sText = ReadTextFile(sPath);
    if (sText.empty()) {
        LogInfo("RendermodelManager: Model info file %s was empty.\n", sPath.c_str());
        return std::nullopt;
    }
    Json::Value root;
    if (std::string sError; Json_ParseString(sText, root, &sError) != JsonResult_Ok) {
        LogInfo("RendermodelManager: Unable to parse %s: %s\n", sPath.c_str(), sError.c_str());
        return std::nullopt;
    }
    return root;
}

} // namespace

std::vector<std::string> CModelCatalog::EnsureRenderModelList() {
    std::unique_lock lock(m_mutex);
    // An empty list counts as not yet made, so while no models are found each call looks again.
    if (!m_modelNames.empty())
        return m_modelNames;
    lock.unlock();

    std::vector<std::string> names;
    m_resources.ListResourceFolders(&names, k_pchModelsDirectory);
    lock.lock();
    m_modelNames = names;
    lock.unlock();

    // Queued after the names are stored and the lock is released, so whoever reacts by asking for
    // the list gets the new one.
    if (m_pAppCore)
        m_pAppCore->QueueLocalEvent(
            {vr::VREvent_RenderModelListChanged, vr::k_unTrackedDeviceIndexInvalid});
    return names;
}

std::string CModelCatalog::GetRenderModelAbsolutePath(const std::string& sName) const {
    const CThreadWatchdogLocation location("CRenderModelManager::GetRenderModelAbsolutePath");
    const bool bAbsolute = IsAbsolutePath(sName);
    // An absolute path that is not a folder is taken as the model file itself, whether or not it
    // exists.
    if (bAbsolute && !IsDirectory(sName))
        return FixPathSlashes(sName);
    // Trailing slashes are stripped so that the last part is the folder's name: /models/wand/
    // leads to /models/wand/wand.obj.
    const std::string sFolder = StripTrailingSlashes(FixPathSlashes(
        bAbsolute ? sName : m_resources.ResolveResourcePath(sName, k_pchModelsDirectory)));
    return JoinPath(sFolder, GetFileName(sFolder) + ".obj");
}

std::string CModelCatalog::GetShownModelPath(const std::string& sName) const {
    // Copied once, so that the test and the call use the same pointer.
    IDeviceSimulation* pSimulation = m_pSimulation;
    return GetRenderModelAbsolutePath(pSimulation ? pSimulation->MapSimulatedModelName(sName)
                                                  : sName);
}

uint32_t CModelCatalog::GetSkinsVersion() const {
    // Without an app core the version stays 0, and cached infos do not go stale by it.
    return m_pAppCore ? m_pAppCore->GetSettingsSectionChangeCount("modelskins") : 0;
}

CModelCatalog::InfoPtr CModelCatalog::GetModelInfo(const char* pchName) {
    if (!*EmptyIfNull(pchName))
        return nullptr;
    // Taken before the files are read: if the skins change meanwhile, the info carries the old
    // number and is read again next time.
    const uint32_t unVersion = GetSkinsVersion();
    {
        const std::scoped_lock lock(m_mutex);
        const auto cached = m_infoByName.find(std::string_view(pchName));
        // A null entry is a file that failed to parse. It is answered whatever the version, until
        // ClearModelInfoCaches.
        if (cached != m_infoByName.end() &&
            (!cached->second || cached->second->unSkinsVersion == unVersion))
            return cached->second;
    }
    return ReadModelInfo(pchName, unVersion);
}

CModelCatalog::InfoPtr CModelCatalog::ReadModelInfo(const std::string& sName,
                                                    uint32_t unSkinsVersion) {
    const auto pInfo = std::make_shared<ModelInfo_t>();
    pInfo->sName = sName;
    pInfo->unSkinsVersion = unSkinsVersion;

    // The info file lies beside the shown model, as wand.json next to wand.obj, but is cached
    // under the name that was asked for.
    const std::string sPath = StripExtension(GetShownModelPath(sName)) + ".json";
    const std::optional<Json::Value> root = ReadInfoFile(sPath);
    if (!root) {
        Store(sName, pInfo);
        return nullptr;
    }
    LogInfo("RendermodelManager: Reading data for: '%s' from '%s'\n", sName.c_str(), sPath.c_str());
    if (!ParseModelInfo(*root, sPath, m_paths, *pInfo))
        return Store(sName, nullptr);
    LogInfo("RendermodelManager: Finished setting up render model template: %s.\n", sName.c_str());
    return Store(sName, pInfo);
}

CModelCatalog::InfoPtr CModelCatalog::Store(const std::string& sName, InfoPtr pInfo) {
    const std::scoped_lock lock(m_mutex);
    // Replaces any earlier info of that name; those who still hold the old one keep it alive.
    return m_infoByName[sName] = std::move(pInfo);
}

CModelCatalog::InfoPtr CModelCatalog::GetModelInfoForDevice(vr::PropertyContainerHandle_t ulDevice,
                                                            const char* pchName) {
    const uint32_t unVersion = GetSkinsVersion();
    std::unique_lock lock(m_mutex);
    // A device seen for the first time gets a null entry here, which counts as a miss. A hit needs
    // the same skins version and the same model name.
    if (const InfoPtr& pCached = m_infoByDevice[ulDevice];
        pCached && pCached->unSkinsVersion == unVersion && pCached->sName == EmptyIfNull(pchName))
        return pCached;
    // GetModelInfo takes this mutex itself, so it must be free by then.
    lock.unlock();

    InfoPtr pInfo = GetModelInfo(pchName);
    IDeviceSimulation* pSimulation = m_pSimulation;
    if (pInfo && pSimulation &&
        pSimulation->GetSimulateRenderModelMode(ulDevice) == ESimulateRenderModel::Full) {
        // The info by name is shared with other devices, so the paths are changed in a copy.
        const auto pRemapped = std::make_shared<ModelInfo_t>(*pInfo);
        for (ComponentInfo_t& component : pRemapped->components) {
            // One failure drops the whole copy. The plain info is returned without being stored
            // for the device, so the next call tries again.
            if (!RemapComponent(ulDevice, *pSimulation, component))
                return pInfo;
        }
        pInfo = pRemapped;
    }
    lock.lock();
    return m_infoByDevice[ulDevice] = pInfo;
}

bool CModelCatalog::RemapComponent(vr::PropertyContainerHandle_t ulDevice,
                                   IDeviceSimulation& simulation,
                                   ComponentInfo_t& component) const {
    if (component.ulComponentPath) {
        // The old path is kept as text, because the call below overwrites the handle and the
        // replacement needs both.
        const std::string sSimulated = m_paths.ToString(component.ulComponentPath);
        if (!RemapComponentPath(ulDevice, simulation, component.ulComponentPath))
            return false;
        const std::string sReal = m_paths.ToString(component.ulComponentPath);
        for (vr::PathHandle_t* pulPath : {&component.ulPressedPath, &component.ulTouchedPath,
                                          &component.ulXPath, &component.ulYPath}) {
            if (*pulPath)
                *pulPath = m_paths.ToHandle(
                    StringReplaceAll(m_paths.ToString(*pulPath), sSimulated, sReal));
        }
    }
    // Each direction has a full path of its own and is looked up separately; unset ones are
    // skipped. The first failure ends the loop with the component partly changed, so the caller
    // must discard it.
    return std::ranges::all_of(component.dpadPaths, [&](vr::PathHandle_t& ulPath) {
        return !ulPath || RemapComponentPath(ulDevice, simulation, ulPath);
    });
}

bool CModelCatalog::RemapComponentPath(vr::PropertyContainerHandle_t ulDevice,
                                       IDeviceSimulation& simulation,
                                       vr::PathHandle_t& ulPath) const {
    const std::string sPath = m_paths.ToString(ulPath);
    const std::optional<std::string> sReal = simulation.GetOriginalComponentPath(ulDevice, sPath);
    if (!sReal) {
        LogWithLevel(LogLevel_Error,
                     "RendermodelManager: Failed GetOriginalComponentPath(%llu, %s, %s) \n",
                     static_cast<unsigned long long>(ulDevice), sPath.c_str(), "");
        return false;
    }
    // Reached only on success; a failed lookup leaves the handle as it was.
    ulPath = m_paths.ToHandle(*sReal);
    return true;
}

void CModelCatalog::ClearModelInfoCaches() {
    // Both go together, since the infos by device are made from those by name. The list of model
    // names is kept.
    const std::scoped_lock lock(m_mutex);
    m_infoByName.clear();
    m_infoByDevice.clear();
}

void CModelCatalog::ClearDeviceModelInfoCache() {
    const std::scoped_lock lock(m_mutex);
    // The infos by name stay, so a device's info can be built again without reading the file,
    // unless the skins version has changed.
    m_infoByDevice.clear();
}
