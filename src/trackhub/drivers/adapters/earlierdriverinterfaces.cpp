#include "trackhub/drivers/adapters/earlierdriverinterfaces.h"

#include "trackhub/drivers/adapters/driverinputadapters.h"
#include "trackhub/drivers/adapters/hostadapters.h"
#include "vrcommon/legacy/bufferadapters.h"
#include "vrcommon/legacy/pathsadapter.h"
#include "vrcommon/legacy/resourcemanageradapters.h"
#include "vrcommon/legacy/settingsadapters.h"
#include "vrcommon/registry/interfaceregistry.h"

using namespace vr;

template <class Adapter, class... Factory>
void CEarlierDriverInterfaces::AddPerDriver(const char* pchVersion, Factory... factory) {
    using Registration = PerOwnerInterfaceRegistration<typename Adapter::Interface_t, Adapter,
                                                       typename Adapter::Target_t>;
    m_registrations.push_back(std::make_unique<Registration>(pchVersion, factory...));
}

template <class Adapter>
void CEarlierDriverInterfaces::AddShared(const char* pchVersion,
                                         typename Adapter::Target_t& latest) {
    const std::shared_ptr<typename Adapter::Interface_t> pAdapter =
        std::make_shared<Adapter>(latest);
    m_sharedAdapters.push_back(pAdapter);
    m_registrations.push_back(
        std::make_unique<GenericInterfaceRegistration>(pchVersion, pAdapter.get()));
}

CEarlierDriverInterfaces::CEarlierDriverInterfaces(CDriverInputAdapterManager& legacyInput,
                                                   IVRPaths& paths, IVRIOBuffer& ioBuffers,
                                                   IVRBlockQueue& blockQueues) {
    AddPerDriver<CTrackHubDriverHost_004>(
        ITrackHubDriverHost_004_Version, [&legacyInput](ITrackHubDriverHost& host) {
            return std::make_unique<CTrackHubDriverHost_004>(host, legacyInput);
        });
    AddPerDriver<CTrackHubDriverHost_005>(ITrackHubDriverHost_005_Version);
    AddPerDriver<CVRDriverInput_001>(IVRDriverInput_001_Version);
    AddPerDriver<CVRDriverInput_002>(IVRDriverInput_002_Version);
    AddPerDriver<CVRDriverInput_003>(IVRDriverInput_003_Version);
    AddPerDriver<CVRSettings_001>(IVRSettings_001_Version);
    AddPerDriver<CVRSettings_002>(IVRSettings_002_Version);
    AddPerDriver<CVRIPCResourceManagerClient_001>(IVRIPCResourceManagerClient_001_Version);
    AddPerDriver<CVRIPCResourceManagerClient_002>(IVRIPCResourceManagerClient_002_Version);

    AddShared<CVRPaths_001>(IVRPaths_001_Version, paths);
    AddShared<CVRIOBuffer_001>(IVRIOBuffer_001_Version, ioBuffers);
    AddShared<CVRBlockQueue_001>(IVRBlockQueue_001_Version, blockQueues);
    AddShared<CVRBlockQueue_002>(IVRBlockQueue_002_Version, blockQueues);
    AddShared<CVRBlockQueue_003>(IVRBlockQueue_003_Version, blockQueues);
    AddShared<CVRBlockQueue_004>(IVRBlockQueue_004_Version, blockQueues);
}

CEarlierDriverInterfaces::~CEarlierDriverInterfaces() = default;
