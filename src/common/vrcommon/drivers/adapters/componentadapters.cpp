#include "vrcommon/drivers/adapters/componentadapters.h"

#include "vrcommon/context/interfaceversion.h"
#include "vrcore/strings.h"

namespace {

template <class Interface>
ComponentPtr_t<Interface> FindComponent(const ComponentSource_t& source,
                                        std::string_view svLatestVersion) {
    const std::string_view svPrefix = svLatestVersion.substr(0, svLatestVersion.rfind('_') + 1);
    const int nLatest = StringToInt32(svLatestVersion.substr(svPrefix.size()));

    const std::string sVersion = FindHighestInterfaceVersion(svPrefix, source.versions);
    void* pComponent = sVersion.empty() ? nullptr : source.GetComponent(sVersion.c_str());
    if (!pComponent)
        return nullptr;
    if (IsVersionedInterfaceName(sVersion, svPrefix, nLatest))
        return {ComponentPtr_t<void>(), static_cast<Interface*>(pComponent)};
    LogMissingAdapter(sVersion);
    return nullptr;
}

} // namespace

ComponentPtr_t<vr::IVRDisplayComponent>
GetDisplayComponentAdapter(const ComponentSource_t& source) {
    return FindComponent<vr::IVRDisplayComponent>(source, vr::IVRDisplayComponent_Version);
}

ComponentPtr_t<vr::IVRDriverDirectModeComponent>
GetDriverDirectModeComponentAdapter(const ComponentSource_t& source) {
    return FindComponent<vr::IVRDriverDirectModeComponent>(
        source, vr::IVRDriverDirectModeComponent_Version);
}

ComponentPtr_t<vr::IVRCameraComponent> GetCameraComponentAdapter(const ComponentSource_t& source) {
    return FindComponent<vr::IVRCameraComponent>(source, vr::IVRCameraComponent_Version);
}

ComponentPtr_t<vr::IVRVirtualDisplay>
GetVirtualDisplayComponentAdapter(const ComponentSource_t& source) {
    return FindComponent<vr::IVRVirtualDisplay>(source, vr::IVRVirtualDisplay_Version);
}

ComponentPtr_t<vr::IVRControllerComponent>
GetControllerComponentAdapter(const ComponentSource_t& source) {
    return FindComponent<vr::IVRControllerComponent>(source, vr::IVRControllerComponent_Version);
}
