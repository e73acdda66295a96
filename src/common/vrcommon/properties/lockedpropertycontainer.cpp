#include "vrcommon/properties/lockedpropertycontainer.h"

#include "vrcore/log.h"

bool ILockedPropertyContainer::CheckTypeIsKept(vr::ETrackedDeviceProperty eProperty,
                                               vr::PropertyTypeTag unOldTag,
                                               vr::PropertyTypeTag unNewTag) {
    const auto IsType = [](vr::PropertyTypeTag unTag) {
        return unTag != vr::k_unInvalidPropertyTag && unTag != vr::k_unErrorPropertyTag;
    };
    if (unOldTag == unNewTag || !IsType(unOldTag) || !IsType(unNewTag))
        return true;
    LogWithLevel(LogLevel_Warning, "Property %d keeps its type %u: a write of type %u is refused",
                 static_cast<int>(eProperty), unOldTag, unNewTag);
    return false;
}

std::optional<ContainerLinks_t>
ILockedPropertyContainer::ReadLinks(vr::PropertyContainerHandle_t ulSelf) {
    const auto ulOverride = ReadLink(ulSelf, vr::Prop_OverrideContainer_Uint64);
    const auto ulParent = ulOverride ? ReadLink(ulSelf, vr::Prop_ParentContainer) : std::nullopt;
    if (!ulParent)
        return std::nullopt;
    return ContainerLinks_t{*ulOverride, *ulParent};
}

std::optional<vr::PropertyContainerHandle_t>
ILockedPropertyContainer::ReadLink(vr::PropertyContainerHandle_t ulSelf,
                                   vr::ETrackedDeviceProperty eLink) {
    vr::PropertyContainerHandle_t ulLinked = vr::k_ulInvalidPropertyContainer;
    uint32_t unSize;
    vr::PropertyTypeTag unTag;
    const auto eError = ReadProperty(eLink, &ulLinked, sizeof(ulLinked), &unSize, &unTag);
    if (eError == vr::TrackedProp_IPCReadFailure)
        return std::nullopt;
    const bool bLinks = eError == vr::TrackedProp_Success && unTag == vr::k_unUint64PropertyTag &&
                        ulLinked != ulSelf;
    return bLinks ? ulLinked : vr::k_ulInvalidPropertyContainer;
}
