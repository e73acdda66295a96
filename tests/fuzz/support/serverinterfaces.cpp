/*
 * Builds paths, properties and resources in this process and answers interface lookups from a map
 * keyed by version string. The constructor wires them together, private folders first; AddDevice
 * then gives a device index its property container.
 */
#include "fuzz/support/serverinterfaces.h"

#include "fuzz/support/fuzzinput.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

namespace fuzz {

CServerInterfaces::CServerInterfaces() {
    // The shared objects of paths and properties go to the private run folder.
    Folders();
    InitSharedResourceNamespace();
    m_properties.Init();
    m_pathManager.Init([](const vr::VREvent_t&) {});
    for (const char* pchRoot : {"/devices/*", "/user/hand/left", "/user/hand/right"})
        m_pathManager.AddAliasRoot(pchRoot);
    m_resources.SetSystemResourcePath(Folders().TempPath());
    // The map holds void pointers, so each cast picks the interface's own base before the type is
    // lost.
    m_interfaces = {{vr::IVRPaths_Version, static_cast<vr::IVRPaths*>(&m_pathManager)},
                    {vr::IVRProperties_Version, static_cast<vr::IVRProperties*>(&m_properties)},
                    {vr::IVRResources_Version, static_cast<vr::IVRResources*>(&m_resources)}};
    InitInterfaceContext(
        [this](const char* pchVersion) {
            // Searched at each lookup, so what Offer adds later is found too; an unknown version
            // gives null.
            const auto it = m_interfaces.find(pchVersion);
            return it != m_interfaces.end() ? it->second : nullptr;
        },
        false);
}

vr::PropertyContainerHandle_t CServerInterfaces::AddDevice(vr::TrackedDeviceIndex_t unDevice) {
    const auto ulDevice = m_properties.DeviceIndexToPropertyContainer(unDevice);
    m_properties.CreateSharedContainer(ulDevice);
    return ulDevice;
}

} // namespace fuzz
