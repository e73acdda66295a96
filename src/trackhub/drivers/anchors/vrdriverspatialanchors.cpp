#include "trackhub/drivers/anchors/vrdriverspatialanchors.h"

#include "tandril/internal/trackhubinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/sharedstate/spatialanchordescriptor.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace vr;

namespace {

constexpr double k_flPracticallyForEver = 9999999;

void QueueAnchorEvent(EVREventType eType, SpatialAnchorHandle_t unAnchor) {
    VREventData_t data{};
    data.unAnchor = unAnchor;
    vr_internal::TrackHubInternal()->QueueEvent(eType, k_unTrackedDeviceIndexInvalid, data);
}

bool IsForbiddenInDescriptor(unsigned char ch) {
    return ch >= 0x80 || ch == k_chAnchorSeparator || ch == '"';
}

} // namespace

bool InitSpatialAnchorsSharedState(CSharedBlock<SpatialAnchorsState_t>& state,
                                   IVRPropertiesInternal& properties) {
    if (!state.Init()) {
        LogInfo("Unable to initialize spatial anchor shared state\n");
        return false;
    }
    RandomizeSpatialAnchorHandleStart(*state.Lock());

    for (const auto ulContainer :
         {k_ulSpatialAnchorPoseContainer, k_ulSpatialAnchorDescriptorContainer}) {
        if (properties.CreateSharedContainer(ulContainer) != TrackedProp_Success) {
            LogInfo("Unable to create spatial anchor property containers\n");
            return false;
        }
    }
    return true;
}

CVRDriverSpatialAnchorsLatest::CVRDriverSpatialAnchorsLatest(uint32_t unDriver,
                                                             const std::string& sDriverName)
    : m_nDriver(static_cast<int32_t>(unDriver)),
      m_sDescriptorPrefix(GetDriverAnchorPrefix(sDriverName)) {}

EVRSpatialAnchorError
CVRDriverSpatialAnchorsLatest::UpdateAnchorPose(Anchor unAnchor, const DriverAnchorPose_t* pPose) {
    if (!pPose)
        return SetAnchorPoseError(unAnchor, VRSpatialAnchorError_PoseUnavailable,
                                  k_flPracticallyForEver);
    if (const Error eError = CheckAnchorOwnership(unAnchor))
        return eError;
    return WritePose(unAnchor, *pPose, VRSpatialAnchorError_None);
}

EVRSpatialAnchorError CVRDriverSpatialAnchorsLatest::SetAnchorPoseError(Anchor unAnchor,
                                                                        Error eReason,
                                                                        double flValidSeconds) {
    if (const Error eError = CheckAnchorOwnership(unAnchor))
        return eError;
    if (eReason < VRSpatialAnchorError_NotYetAvailable ||
        eReason > VRSpatialAnchorError_PoseUnavailable)
        return VRSpatialAnchorError_InvalidArgument;
    return WritePose(
        unAnchor, {.qRotation = k_identityQuaternion, .flValidSeconds = flValidSeconds}, eReason);
}

EVRSpatialAnchorError
CVRDriverSpatialAnchorsLatest::UpdateAnchorDescriptor(Anchor unAnchor, const char* pchDescriptor) {
    if (const Error eError = CheckAnchorOwnership(unAnchor))
        return eError;
    if (!pchDescriptor)
        return VRSpatialAnchorError_Internal;
    if (std::ranges::any_of(std::string_view(pchDescriptor), IsForbiddenInDescriptor))
        return VRSpatialAnchorError_InvalidDescriptorCharacter;

    const Error eError = WriteSpatialAnchorDescriptor(
        *vr_internal::VRProperties(), unAnchor, (m_sDescriptorPrefix + pchDescriptor).c_str());
    QueueAnchorEvent(VREvent_AnchorDescriptorUpdated, unAnchor);
    return eError;
}

EVRSpatialAnchorError CVRDriverSpatialAnchorsLatest::GetAnchorPose(Anchor unAnchor,
                                                                   DriverAnchorPose_t* pPose) {
    SpatialAnchorPose_t record{};
    if (const Error eError = ReadOwnPose(unAnchor, record))
        return eError;
    if (record.eError == VRSpatialAnchorError_None && pPose) {
        const bool bExpires = record.nExpiryTicks != record.k_nNeverExpires;
        *pPose = {.qRotation = record.qRotation,
                  .vTranslation = record.vTranslation,
                  .ulRequiredUniverseId = record.ulRequiredUniverseId,
                  .flValidSeconds =
                      bExpires ? TicksToSeconds(GetTicks() - record.nExpiryTicks) : -1};
    }
    return record.eError;
}

EVRSpatialAnchorError CVRDriverSpatialAnchorsLatest::GetAnchorDescriptor(Anchor unAnchor,
                                                                         char* pchBuffer,
                                                                         uint32_t* punSize,
                                                                         bool bDecorated) {
    if (const Error eError = CheckAnchorOwnership(unAnchor))
        return eError;
    const Error eError =
        ReadSpatialAnchorDescriptor(*vr_internal::VRProperties(), unAnchor, pchBuffer, punSize);
    if (eError != VRSpatialAnchorError_None || bDecorated)
        return eError;

    const auto unPrefixLength = static_cast<uint32_t>(m_sDescriptorPrefix.size());
    if (!punSize || *punSize <= unPrefixLength ||
        !StringHasPrefix({pchBuffer, unPrefixLength}, m_sDescriptorPrefix))
        return VRSpatialAnchorError_Internal;
    *punSize -= unPrefixLength;
    std::memmove(pchBuffer, pchBuffer + unPrefixLength, *punSize);
    return VRSpatialAnchorError_None;
}

EVRSpatialAnchorError CVRDriverSpatialAnchorsLatest::CheckAnchorOwnership(Anchor unAnchor) {
    if (const std::scoped_lock lock(m_mutex); m_ownAnchors.contains(unAnchor))
        return VRSpatialAnchorError_None;

    SpatialAnchorPose_t record{};
    if (const Error eError = ReadOwnPose(unAnchor, record))
        return eError;
    const std::scoped_lock lock(m_mutex);
    m_ownAnchors.emplace(unAnchor, EUpdate::None);
    return VRSpatialAnchorError_None;
}

EVRSpatialAnchorError
CVRDriverSpatialAnchorsLatest::ReadOwnPose(Anchor unAnchor, SpatialAnchorPose_t& record) const {
    if (const Error eError = ReadSpatialAnchorPose(*vr_internal::VRProperties(), unAnchor, record))
        return eError;
    return record.nDriverIndex == m_nDriver ? VRSpatialAnchorError_None
                                            : VRSpatialAnchorError_WrongDriver;
}

EVRSpatialAnchorError CVRDriverSpatialAnchorsLatest::WritePose(Anchor unAnchor,
                                                               const DriverAnchorPose_t& pose,
                                                               Error eReason) {
    const SpatialAnchorPose_t record{
        .nDriverIndex = m_nDriver,
        .nExpiryTicks = pose.flValidSeconds < 0 ? SpatialAnchorPose_t::k_nNeverExpires
                                                : GetTicks() + SecondsToTicks(pose.flValidSeconds),
        .vTranslation = pose.vTranslation,
        .qRotation = pose.qRotation,
        .ulRequiredUniverseId = pose.ulRequiredUniverseId,
        .eError = eReason,
    };
    const Error eError = WriteSpatialAnchorPose(*vr_internal::VRProperties(), unAnchor, record);
    NoteAnchorUpdate(unAnchor,
                     eReason == VRSpatialAnchorError_None ? EUpdate::Pose : EUpdate::Error);
    return eError;
}

/// A driver may update a pose at every frame, so clients hear only when one comes or goes.
void CVRDriverSpatialAnchorsLatest::NoteAnchorUpdate(Anchor unAnchor, EUpdate eUpdate) {
    if (const std::scoped_lock lock(m_mutex);
        std::exchange(m_ownAnchors[unAnchor], eUpdate) == eUpdate)
        return;
    QueueAnchorEvent(VREvent_AnchorPoseUpdated, unAnchor);
}
