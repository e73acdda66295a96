#pragma once

#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcommon/resources/vrresources.h"

#include <map>
#include <string>

namespace fuzz {

/// The server's own paths, properties and resources behind the interface context, in the process's
/// private folders, for code that looks them up as it reads.
class CServerInterfaces {
public:
    CServerInterfaces();
    CServerInterfaces(const CServerInterfaces&) = delete;

    /// Another interface that the context hands out under that version.
    void Offer(const char* pchVersion, void* pInterface) { m_interfaces[pchVersion] = pInterface; }

    /// A device with its property container.
    vr::PropertyContainerHandle_t AddDevice(vr::TrackedDeviceIndex_t unDevice);

    CPropertyManager m_properties;
    CPathManager_Server m_pathManager{m_properties};
    const vr::CPropertyAccessor m_propertyAccessor{&m_properties};
    const vr::CPathAccessor m_paths{&m_pathManager};

private:
    CVRResourcesLatest m_resources;
    std::map<std::string, void*, std::less<>> m_interfaces;
};

} // namespace fuzz
