#include "vrcommon/properties/lockedpropertycontainer.h"

#include "vrcore/assert.h"

bool ILockedPropertyContainer::CheckTypeIsKept(vr::PropertyTypeTag unOldTag,
                                               vr::PropertyTypeTag unNewTag) {
    const auto IsType = [](vr::PropertyTypeTag unTag) {
        return unTag != vr::k_unInvalidPropertyTag && unTag != vr::k_unErrorPropertyTag;
    };
    if (unOldTag == unNewTag || !IsType(unOldTag) || !IsType(unNewTag))
        return true;
    VR_ASSERT_FAILED("Attempted to change property type from %d to %d", static_cast<int>(unOldTag),
                     static_cast<int>(unNewTag));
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
