/*
 * Answers questions about tracked devices from the shared tracking block, and lets legacy input
 * override a device's class. Single values are read without the lock; answers that combine several
 * fields hold it. The class also gates the rest: a device without one has no readable properties,
 * and one that is not a controller has no hand.
 */
#include "appcore/system/systemdevices.h"

#include "vrcommon/sharedstate/poses.h"

using namespace vr;

ETrackedDeviceClass CSystemDevices::GetSharedClass(TrackedDeviceIndex_t unDevice) const {
    return unDevice < k_unMaxTrackedDeviceCount ? m_context.PeekTracking().devices[unDevice].eClass
                                                : TrackedDeviceClass_Invalid;
}

ETrackedDeviceClass CSystemDevices::GetClass(TrackedDeviceIndex_t unDevice) const {
    ILegacyInputPeer* pLegacyInput = m_context.peers.pLegacyInput;
    const ETrackedDeviceClass eClass =
        pLegacyInput ? pLegacyInput->GetDeviceClass(unDevice) : TrackedDeviceClass_Invalid;
    // Legacy input overrides only with a valid class; its Invalid means that it has no opinion.
    return eClass != TrackedDeviceClass_Invalid ? eClass : GetSharedClass(unDevice);
}

bool CSystemDevices::IsConnected(TrackedDeviceIndex_t unDevice) const {
    return unDevice < k_unMaxTrackedDeviceCount &&
           m_context.PeekTracking().devices[unDevice].bConnected;
}

EDeviceActivityLevel CSystemDevices::GetActivityLevel(TrackedDeviceIndex_t unDevice) const {
    if (unDevice >= k_unMaxTrackedDeviceCount)
        return DeviceActivityLevel_Unknown;
    // The level is read once, so the value tested is the value returned.
    switch (const auto eLevel = m_context.PeekTracking().currentSamples[unDevice].eActivityLevel) {
    case DeviceActivityLevel_UserInteractionTimeout:
        return DeviceActivityLevel_UserInteraction;
    case DeviceActivityLevel_IdleTimeout:
        return DeviceActivityLevel_Idle;
    default:
        return eLevel;
    }
}

TrackedDeviceIndex_t CSystemDevices::GetIndexForRole(ETrackedControllerRole eRole) const {
    switch (eRole) {
    case TrackedControllerRole_LeftHand:
        return m_context.PeekTracking().unLeftHandDevice;
    case TrackedControllerRole_RightHand:
        return m_context.PeekTracking().unRightHandDevice;
    default:
        return k_unTrackedDeviceIndexInvalid;
    }
}

ETrackedControllerRole CSystemDevices::GetRole(TrackedDeviceIndex_t unDevice) const {
    if (GetClass(unDevice) != TrackedDeviceClass_Controller)
        return TrackedControllerRole_Invalid;
    // Both hands are compared under one lock, since a swap between two separate reads could make a
    // held controller match neither. The class is settled before, so legacy input is not called
    // with the lock held.
    const auto tracking = m_context.LockTracking();
    if (unDevice == tracking->unLeftHandDevice)
        return TrackedControllerRole_LeftHand;
    return unDevice == tracking->unRightHandDevice ? TrackedControllerRole_RightHand
                                                   : TrackedControllerRole_Invalid;
}

uint32_t CSystemDevices::GetSortedIndicesOfClass(ETrackedDeviceClass eClass,
                                                 std::span<TrackedDeviceIndex_t> sorted,
                                                 TrackedDeviceIndex_t unReference) const {
    const auto IsOfClass = [eClass](ETrackedDeviceClass eOther) { return eOther == eClass; };
    // The temporary lock lives until the call returns, so the whole sort works on one state of the
    // block.
    return SortTrackedDevicesRelativeTo(*m_context.LockTracking(), IsOfClass, sorted, unReference,
                                        true);
}

PropertyInfo_t CSystemDevices::ReadProperty(TrackedDeviceIndex_t unDevice,
                                            ETrackedDeviceProperty eProperty, PropertyTypeTag unTag,
                                            void* pBuffer, uint32_t unBufferSize,
                                            ETrackedPropertyError* peError) const {
    // This error stands when the index is out of range or the device has no class, and the
    // property store is not asked.
    PropertyInfo_t info{.eError = TrackedProp_InvalidDevice};
    if (unDevice < k_unMaxTrackedDeviceCount && GetClass(unDevice) != TrackedDeviceClass_Invalid) {
        IAppCoreInternal& core = m_context.core;
        // A null buffer goes in with size 0, whatever size the caller gave.
        info = CPropertyAccessor(core.GetPropertyManager())
                   .Read(core.TrackedDeviceToPropertyContainer(unDevice), eProperty, pBuffer,
                         pBuffer ? unBufferSize : 0);
    }
    // Checked only after a successful read, so that an earlier error is not replaced. The buffer
    // may already hold the value of the other type, and the caller must go by the error.
    if (info.eError == TrackedProp_Success && info.unTag != unTag)
        info.eError = TrackedProp_WrongDataType;
    StoreIfWanted(peError, info.eError);
    return info;
}
