/*
 * Reads facts about tracked devices through the runtime's property and system interfaces, turning
 * a failed read of the model number into a fixed text.
 */
#include "scenemixer/output/deviceproperties.h"

#include "tandril/system.h"

using namespace vr;

std::string GetModelNumber(TrackedDeviceIndex_t unDevice) {
    const CPropertyAccessor properties(vr_internal::VRProperties());
    ETrackedPropertyError eError = TrackedProp_Success;
    const std::string sModel = properties.GetString(
        properties.TrackedDeviceToPropertyContainer(unDevice), Prop_ModelNumber_String, &eError);
    return eError == TrackedProp_Success ? sModel : "<unknown>";
}

std::vector<TrackedDeviceIndex_t> GetDisplayRedirects() {
    std::vector<TrackedDeviceIndex_t> devices;
    // Goes through every possible index, as devices need not be numbered without gaps. The result
    // is in ascending order, and empty if there are none.
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (vr_internal::VRSystem()->GetTrackedDeviceClass(unDevice) ==
            TrackedDeviceClass_DisplayRedirect) {
            devices.push_back(unDevice);
        }
    }
    return devices;
}
