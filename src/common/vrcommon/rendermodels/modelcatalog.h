#pragma once

#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/resourcesinternal.h"
#include "vrcommon/rendermodels/devicesimulation.h"
#include "vrcommon/rendermodels/modelinfo.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

/// Which models there are, where their files lie, and what their information files say.
/// For any thread. Its lock is never held while a file is read or other code is called.
class CModelCatalog {
public:
    using InfoPtr = std::shared_ptr<const ModelInfo_t>;

    CModelCatalog(vr::IVRResourcesInternal& resources, vr::IVRPaths& paths,
                  vr::IAppCoreInternal* pAppCore)
        : m_resources(resources), m_paths(&paths), m_pAppCore(pAppCore) {}

    void SetDeviceSimulation(IDeviceSimulation* pSimulation) { m_pSimulation = pSimulation; }

    std::vector<std::string> EnsureRenderModelList();

    /// The OBJ file of a model's name, folder or file. It need not exist.
    std::string GetRenderModelAbsolutePath(const std::string& sName) const;

    /// The same, for the model that is shown in that one's place.
    std::string GetShownModelPath(const std::string& sName) const;

    /// Null when there is none. A model without a usable file has an empty record from the second
    /// request on.
    InfoPtr GetModelInfo(const char* pchName);

    /// With its input paths turned into those of the real device, where that simulates another.
    InfoPtr GetModelInfoForDevice(vr::PropertyContainerHandle_t ulDevice, const char* pchName);

    void ClearModelInfoCaches();
    void ClearDeviceModelInfoCache();

private:
    uint32_t GetSkinsVersion() const;
    InfoPtr ReadModelInfo(const std::string& sName, uint32_t unSkinsVersion);
    InfoPtr Store(const std::string& sName, InfoPtr pInfo);
    bool RemapComponent(vr::PropertyContainerHandle_t ulDevice, IDeviceSimulation& simulation,
                        ComponentInfo_t& component) const;
    bool RemapComponentPath(vr::PropertyContainerHandle_t ulDevice, IDeviceSimulation& simulation,
                            vr::PathHandle_t& ulPath) const;

    vr::IVRResourcesInternal& m_resources;
    const vr::CPathAccessor m_paths;
    vr::IAppCoreInternal* m_pAppCore;
    std::atomic<IDeviceSimulation*> m_pSimulation = nullptr;

    std::mutex m_mutex;
    std::vector<std::string> m_modelNames;
    std::map<std::string, InfoPtr, std::less<>> m_infoByName;
    std::map<vr::PropertyContainerHandle_t, InfoPtr> m_infoByDevice;
};
