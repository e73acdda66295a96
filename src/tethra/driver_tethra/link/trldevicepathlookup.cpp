#include "tethra/driver_tethra/link/trldevicepathlookup.h"

namespace {

/// The root under which the host keeps the user paths.
constexpr vr::PropertyContainerHandle_t k_ulGlobalPathRoot =
    vr::MakeContainerHandle(vr::ContainerKind_System, 0);
static_assert(k_ulGlobalPathRoot == 0x600000000);

constexpr std::pair<ETRLDevicePath, const char*> k_hands[] = {
    {TRLDevicePath_LeftHand, "/user/hand/left"},
    {TRLDevicePath_RightHand, "/user/hand/right"},
};

} // namespace

ETRLDevicePath TRLDevicePathLookup::FromIndex(vr::TrackedDeviceIndex_t unDevice) {
    if (unDevice == vr::k_unTrackedDeviceIndexInvalid)
        return TRLDevicePath_None;
    if (unDevice == vr::k_unTrackedDeviceIndex_Hmd)
        return TRLDevicePath_Head;
    const vr::PropertyContainerHandle_t ulContainer =
        m_properties.DeviceIndexToPropertyContainer(unDevice);
    for (size_t unHand = 0; unHand < std::size(k_hands); ++unHand) {
        // A path bound to nothing reads as 0, which must not match a device without container.
        const uint64_t ulBound = BoundContainer(unHand, k_hands[unHand].second);
        if (ulBound != 0 && ulContainer == ulBound)
            return k_hands[unHand].first;
    }
    return TRLDevicePath_Other;
}

uint64_t TRLDevicePathLookup::BoundContainer(size_t unHand, const char* pchPath) {
    std::optional<vr::PathHandle_t>& handle = m_handHandles[unHand];
    if (!handle) {
        vr::PathHandle_t ulHandle = 0;
        m_paths.StringToHandle(&ulHandle, pchPath);
        handle = ulHandle;
    }
    uint64_t ulBound = 0;
    vr::PathBatchRead_t read{};
    read.ulPath = *handle;
    read.pBuffer = &ulBound;
    read.unBufferSize = sizeof(ulBound);
    read.pchPath = pchPath;
    if (m_paths.ReadPathBatch(k_ulGlobalPathRoot, &read, 1) != vr::TrackedProp_Success ||
        read.eError != vr::TrackedProp_Success || read.unRequiredSize != sizeof(ulBound))
        return 0;
    return ulBound;
}
