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
