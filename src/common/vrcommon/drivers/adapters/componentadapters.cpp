#include "vrcommon/drivers/adapters/componentadapters.h"

#include "vrcommon/context/interfaceversion.h"
#include "vrcommon/drivers/adapters/cameraadapters.h"
#include "vrcommon/drivers/adapters/directmodeadapters.h"
#include "vrcommon/drivers/adapters/displayadapters.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

/// How a driver's component of one version becomes the latest Interface.
template <class Interface>
struct KnownVersion_t {
    std::string_view svName;
    ComponentPtr_t<Interface> (*pfnAdapt)(void* pComponent);
};

template <class Interface>
ComponentPtr_t<Interface> AsItIs(void* pComponent) {
    return {ComponentPtr_t<void>(), static_cast<Interface*>(pComponent)};
}

template <class Adapter>
ComponentPtr_t<typename Adapter::Interface_t> Through(void* pComponent) {
    return std::make_shared<Adapter>(*static_cast<typename Adapter::Target_t*>(pComponent));
}

std::string_view GetPrefix(std::string_view svVersion) {
    return svVersion.substr(0, svVersion.rfind('_') + 1);
}

/// Where the versions are of several families, the first that the driver has declared counts.
template <class Interface>
ComponentPtr_t<Interface>
FindComponent(const ComponentSource_t& source,
              std::initializer_list<KnownVersion_t<Interface>> knownVersions) {
    std::string sVersion;
    for (const KnownVersion_t<Interface>& known : knownVersions) {
        if (sVersion.empty())
            sVersion = FindHighestInterfaceVersion(GetPrefix(known.svName), source.versions);
    }
    void* pComponent = sVersion.empty() ? nullptr : source.GetComponent(sVersion.c_str());
    if (!pComponent)
        return nullptr;

    for (const auto& [svName, pfnAdapt] : knownVersions) {
        const std::string_view svPrefix = GetPrefix(svName);
        if (IsVersionedInterfaceName(sVersion, svPrefix,
                                     StringToInt32(svName.substr(svPrefix.size()))))
            return pfnAdapt(pComponent);
    }
    LogMissingAdapter(sVersion);
    return nullptr;
}

} // namespace

ComponentPtr_t<IVRDisplayComponent> GetDisplayComponentAdapter(const ComponentSource_t& source) {
    return FindComponent<IVRDisplayComponent>(
        source, {
                    {IVRDisplayComponent_Version, AsItIs},
                    {IVRDisplayComponent_002_Version, Through<CVRDisplayComponent_002>},
                    {IVRDisplayComponent_001_Version, Through<CVRDisplayComponent_002>},
                });
}

ComponentPtr_t<IVRDriverDirectModeComponent>
GetDriverDirectModeComponentAdapter(const ComponentSource_t& source) {
#define EARLIER(Driver, nVersion)                                                                  \
    { Driver##_Version, Through<CEarlierDirectMode<Driver, nVersion>> }
    return FindComponent<IVRDriverDirectModeComponent>(
        source, {
                    {IVRDriverDirectModeComponent_Version, AsItIs},
                    EARLIER(IVRDriverDirectModeComponent_008, 8),
                    EARLIER(IVRDriverDirectModeComponent_007, 7),
                    EARLIER(IVRDriverDirectModeComponent_006, 6),
                    EARLIER(IVRDriverDirectModeComponent_005, 5),
                    EARLIER(IVRDriverDirectModeComponent_004, 4),
                    EARLIER(IVRDriverDirectModeComponent_003, 3),
                    EARLIER(IVRDriverDirectModeComponent_002, 2),
                    EARLIER(IVRDriverDirectModeComponent_001, 1),
                    EARLIER(IVRDisplayComponent_001, 1),
                });
#undef EARLIER
}

ComponentPtr_t<IVRCameraComponent> GetCameraComponentAdapter(const ComponentSource_t& source) {
    return FindComponent<IVRCameraComponent>(
        source, {
                    {IVRCameraComponent_Version, AsItIs},
                    {IVRCameraComponent_002_Version, Through<CVRCameraComponent_002>},
                    {IVRCameraComponent_001_Version, Through<CVRCameraComponent_001>},
                });
}

ComponentPtr_t<IVRVirtualDisplay>
GetVirtualDisplayComponentAdapter(const ComponentSource_t& source) {
    return FindComponent<IVRVirtualDisplay>(
        source, {
                    {IVRVirtualDisplay_Version, AsItIs},
                    {IVRVirtualDisplay_001_Version, Through<CVRVirtualDisplayComponent_001>},
                });
}

ComponentPtr_t<IVRControllerComponent>
GetControllerComponentAdapter(const ComponentSource_t& source) {
    return FindComponent<IVRControllerComponent>(source,
                                                 {{IVRControllerComponent_Version, AsItIs}});
}
