/*
 * Creates anchors in containers behind the properties interface and reads their poses and
 * descriptors back. Each creation takes a handle from the shared counter, writes what is known,
 * and only then posts an event, so that whoever receives the event finds the data in place. A pose
 * is stored relative to the raw tracking space and turned into the wanted origin at each read, so
 * it outlives a change of the zero pose. A read never waits for a driver: it returns what is
 * stored and at most posts a request for a newer pose. Init must succeed before an anchor can be
 * created, since the handles come from the block that it opens.
 */
#include "appcore/services/vrspatialanchorslatest.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/sharedstate/spatialanchordescriptor.h"
#include "vrcore/timer.h"

#include <utility>

using namespace vr;

namespace {

constexpr double k_flUniverseCheckSeconds = 0.5;
constexpr double k_flPendingPoseSeconds = 1;

} // namespace

bool CVRSpatialAnchorsLatest::Init() {
    // A fresh writer replaces any earlier one. If it fails, the shared state is not opened, and
    // creation then fails for want of a handle.
    return m_events.emplace().Init() && m_state.Init();
}

void CVRSpatialAnchorsLatest::Cleanup() {
    m_state.Close();
    m_events.reset();

    // The remembered expiries and the universe belong to the old connection. A check time of zero
    // makes the next GetCurrentUniverse read the property again.
    const std::scoped_lock lock(m_mutex);
    m_refreshedExpiries.clear();
    m_ulUniverse = 0;
    m_nNextUniverseCheckTicks = 0;
}

EVRSpatialAnchorError CVRSpatialAnchorsLatest::CreateAnchorFromDescriptor(const char* pchDescriptor,
                                                                          Anchor* punAnchor) {
    // A null argument takes the same way out as text that does not parse, and the parser never
    // sees a null.
    auto descriptor =
        pchDescriptor && punAnchor ? ParseAnchorDescriptor(pchDescriptor) : std::nullopt;
    if (!descriptor)
        return VRSpatialAnchorError_InvalidArgument;

    SpatialAnchorPose_t& pose = descriptor->pose;
    // A descriptor that names a driver needs that driver to be loaded here, and an unknown one is
    // reported before the missing driver text is.
    if (descriptor->sDriver) {
        pose.nDriverIndex = FindDriver(*descriptor->sDriver);
        if (pose.nDriverIndex == pose.k_nNoDriver)
            return VRSpatialAnchorError_UnknownDriver;
        if (!descriptor->bHasDriverText)
            return VRSpatialAnchorError_InvalidArgument;
    }
    // Only a driver that declares support for anchors is asked. Otherwise the parsed pose is
    // stored as it is and counts as the answer.
    const bool bAskDriver = ResolvesAnchors(pose.nDriverIndex);
    if (bAskDriver) {
        pose.nExpiryTicks = GetTicks() + SecondsToTicks(k_flPendingPoseSeconds);
        // GetAnchorPose hands this error to the caller until another pose is written over this
        // one.
        pose.eError = VRSpatialAnchorError_NotYetAvailable;
    }

    // Taken only after the arguments have passed, so a rejected descriptor uses up no number. A
    // failed write below does use one up.
    const std::optional<Anchor> unAnchor = TakeNextAnchorHandle();
    if (!unAnchor)
        return VRSpatialAnchorError_Internal;
    if (const Error eError = WriteSpatialAnchorDescriptor(m_store, *unAnchor, pchDescriptor))
        return eError;
    if (const Error eError = WriteSpatialAnchorPose(m_store, *unAnchor, pose))
        return eError;

    // The request goes to the one driver that can resolve the anchor. The update, with no driver
    // given, is addressed to all.
    if (bAskDriver)
        Post(VREvent_AnchorPoseRequested, *unAnchor, k_unTrackedDeviceIndexInvalid,
             pose.nDriverIndex);
    else
        Post(VREvent_AnchorPoseUpdated, *unAnchor, k_unTrackedDeviceIndexInvalid);
    *punAnchor = *unAnchor;
    return VRSpatialAnchorError_None;
}

EVRSpatialAnchorError CVRSpatialAnchorsLatest::CreateAnchorFromDevicePose(
    TrackedDeviceIndex_t unDevice, ETrackingUniverseOrigin eOrigin,
    const HmdMatrix34_t* pAnchorToOrigin, Anchor* punAnchor) {
    // Reading the tracking system's name also tests the device index: a device without that
    // property is refused as an invalid argument.
    ETrackedPropertyError eNameError = TrackedProp_Success;
    const std::string sDriver =
        m_properties.GetString(m_properties.TrackedDeviceToPropertyContainer(unDevice),
                               Prop_TrackingSystemName_String, &eNameError);
    if (!pAnchorToOrigin || !punAnchor || eNameError != TrackedProp_Success)
        return VRSpatialAnchorError_InvalidArgument;
    const std::optional<HmdMatrix34_t> originFromRaw = GetOriginFromRaw(eOrigin);
    if (!originFromRaw)
        return VRSpatialAnchorError_UnknownOrigin;

    // The caller gives the anchor relative to the origin, so the way from raw to origin is undone
    // first. Without rotation, if the origin's matrix adds 1 to x, an anchor at x = 3 is stored at
    // x = 2, and GetAnchorPose adds the 1 again.
    const HmdMatrix34_t rawFromAnchor = Matrix34_InvertRigid(*originFromRaw) * *pAnchorToOrigin;
    // The universe is read at once here, because a value up to half a second old could tie the
    // anchor to the universe before a change.
    const SpatialAnchorPose_t pose{
        .nDriverIndex = FindDriver(sDriver),
        .nExpiryTicks = SpatialAnchorPose_t::k_nNeverExpires,
        .vTranslation = Vector_ToDouble(Matrix34_GetTranslation(rawFromAnchor)),
        .qRotation = Quaternion_FromMatrix34(rawFromAnchor),
        .ulRequiredUniverseId = GetCurrentUniverse(true),
    };

    const std::optional<Anchor> unAnchor = TakeNextAnchorHandle();
    if (!unAnchor)
        return VRSpatialAnchorError_Internal;
    if (const Error eError = WriteSpatialAnchorPose(m_store, *unAnchor, pose))
        return eError;
    // Comes after the pose is stored, so that a driver asked for a descriptor can already read the
    // pose. On failure the caller's handle is left untouched.
    if (const Error eError = Describe(*unAnchor, pose, unDevice))
        return eError;
    *punAnchor = *unAnchor;
    return VRSpatialAnchorError_None;
}

EVRSpatialAnchorError CVRSpatialAnchorsLatest::GetAnchorPose(Anchor unAnchor,
                                                             ETrackingUniverseOrigin eOrigin,
                                                             HmdMatrix34_t* pAnchorToOrigin) {
    SpatialAnchorPose_t pose{};
    if (const Error eError = ReadSpatialAnchorPose(m_store, unAnchor, pose))
        return eError;
    // A pose with an error returns here, before the expiry is looked at, so reading it posts no
    // request.
    if (pose.eError != VRSpatialAnchorError_None)
        return pose.eError;
    // An expired pose is still used below; this only asks for its successor.
    RefreshIfExpired(unAnchor, pose);
    // A required universe of 0 means that the anchor is valid in any.
    if (pose.ulRequiredUniverseId != 0 && pose.ulRequiredUniverseId != GetCurrentUniverse(false))
        return VRSpatialAnchorError_WrongUniverse;

    const std::optional<HmdMatrix34_t> originFromRaw = GetOriginFromRaw(eOrigin);
    if (!originFromRaw)
        return VRSpatialAnchorError_UnknownOrigin;
    if (pAnchorToOrigin)
        *pAnchorToOrigin = *originFromRaw *
                           Quaternion_ToMatrix34(pose.qRotation, Vector_ToFloat(pose.vTranslation));
    return VRSpatialAnchorError_None;
}

std::optional<SpatialAnchorHandle_t> CVRSpatialAnchorsLatest::TakeNextAnchorHandle() {
    // The number is read and raised under the block's lock, so two callers cannot get the same
    // handle.
    const auto pState = m_state.Lock();
    return pState ? std::optional(pState->unNextHandle++) : std::nullopt;
}

int32_t CVRSpatialAnchorsLatest::FindDriver(const std::string& sName) {
    const DriverHandle_t ulDriver = m_drivers.GetDriverHandle(sName.c_str());
    return ulDriver ? static_cast<int32_t>(GetContainerNumber(ulDriver))
                    : SpatialAnchorPose_t::k_nNoDriver;
}

// The number comes from FindDriver, and MakeContainerHandle turns it back into the driver's
// container. The first test keeps the marker for no driver from being used as a number.
bool CVRSpatialAnchorsLatest::ResolvesAnchors(int32_t nDriver) const {
    return nDriver != SpatialAnchorPose_t::k_nNoDriver &&
           m_properties.Get<bool>(MakeContainerHandle(ContainerKind_Driver, nDriver),
                                  Prop_SpatialAnchorsSupport_Bool);
}

std::optional<HmdMatrix34_t>
CVRSpatialAnchorsLatest::GetOriginFromRaw(ETrackingUniverseOrigin eOrigin) {
    HmdMatrix34_t originFromRaw = k_identityMatrix34;
    // Both calls must succeed, so the identity set above is no fallback for an origin without a
    // zero pose.
    if (!m_playArea.GetZeroPoseForOrigin(eOrigin, &originFromRaw) ||
        !m_playArea.HasZeroPose(eOrigin))
        return std::nullopt;
    return originFromRaw;
}

/// Asks the anchor's driver for a descriptor, or writes a generic one where it gives none.
EVRSpatialAnchorError CVRSpatialAnchorsLatest::Describe(Anchor unAnchor,
                                                        const SpatialAnchorPose_t& pose,
                                                        TrackedDeviceIndex_t unDevice) {
    if (ResolvesAnchors(pose.nDriverIndex)) {
        if (const Error eError = MarkSpatialAnchorDescriptorPending(m_store, unAnchor))
            return eError;
        Post(VREvent_AnchorDescriptorRequested, unAnchor, unDevice, pose.nDriverIndex);
    } else {
        const std::string sDescriptor = FormatGenericAnchorDescriptor(pose);
        if (const Error eError =
                WriteSpatialAnchorDescriptor(m_store, unAnchor, sDescriptor.c_str()))
            return eError;
        Post(VREvent_AnchorDescriptorUpdated, unAnchor, unDevice);
    }
    return VRSpatialAnchorError_None;
}

void CVRSpatialAnchorsLatest::RefreshIfExpired(Anchor unAnchor, const SpatialAnchorPose_t& pose) {
    // A pose whose expiry equals the present tick still counts as fresh.
    if (pose.nExpiryTicks == pose.k_nNeverExpires || pose.nExpiryTicks >= GetTicks())
        return;
    const std::scoped_lock lock(m_mutex);
    // One request is posted for each expiry value. If a pose expires at tick 500, a read at 600
    // stores 500 and posts, and a read at 700 finds 500 and stays silent. Once the driver has
    // written a pose that expires at 900, a read at 950 posts again.
    if (std::exchange(m_refreshedExpiries[unAnchor], pose.nExpiryTicks) != pose.nExpiryTicks)
        Post(VREvent_AnchorPoseRequested, unAnchor, k_unTrackedDeviceIndexInvalid,
             pose.nDriverIndex);
}

uint64_t CVRSpatialAnchorsLatest::GetCurrentUniverse(bool bReadNow) {
    const std::scoped_lock lock(m_mutex);
    if (bReadNow || GetTicks() > m_nNextUniverseCheckTicks) {
        const auto ulHeadset =
            m_properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd);
        m_ulUniverse = m_properties.TryGet<uint64_t>(ulHeadset, Prop_CurrentUniverseId_Uint64)
                           .value_or(m_ulUniverse);
        // Set even when the property was missing, so that a headset without a universe is not
        // queried at every pose read.
        m_nNextUniverseCheckTicks = GetTicks() + SecondsToTicks(k_flUniverseCheckSeconds);
    }
    return m_ulUniverse;
}

void CVRSpatialAnchorsLatest::Post(EVREventType eType, Anchor unAnchor,
                                   TrackedDeviceIndex_t unDevice, int32_t nDriver) {
    VREventRecord_t event{
        .eType = eType, .unDeviceIndex = unDevice, .nTicks = GetTicks(), .nTargetDriver = nDriver};
    event.data.unAnchor = unAnchor;
    // Before Init and after Cleanup there is no writer, and the event is dropped without an error.
    if (m_events)
        m_events->Write(event);
}
