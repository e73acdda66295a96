#include "appcore/system/vrsystemlatest.h"

#include "tandril/containerhandles.h"
#include "tandril/controlpanel.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcommon/registry/interfaceregistry.h"
#include "vrcommon/sharedstate/systembehavior.h"
#include "vrcore/assert.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

namespace vr {
namespace {

/// The web interface's port. As a device, any of its 64-bit properties is that interface's secret.
constexpr TrackedDeviceIndex_t k_unWebServerSecretDevice = 27062;

template <class T>
std::span<T> SpanOf(T* pElements, uint32_t unCount) {
    return {pElements, pElements ? unCount : 0};
}

void StoreTangents(const ProjectionTangents_t& tangents, float* pflLeft, float* pflRight,
                   float* pflTop, float* pflBottom) {
    StoreIfWanted(pflLeft, tangents.flLeft);
    StoreIfWanted(pflRight, tangents.flRight);
    StoreIfWanted(pflTop, tangents.flTop);
    StoreIfWanted(pflBottom, tangents.flBottom);
}

} // namespace

bool CVRSystemLatest::Init() {
    Cleanup();
    const EVRApplicationType eType = m_context.core.GetApplicationType();
    m_context.unProcessId = ProcessGetCurrentId();
    m_context.bPoseOverridesAllowed =
        eType != VRApplication_WebHelper && eType != VRApplication_Zentra;
    if (m_context.tracking.IsValid()) {
        if (!m_context.eventRing.Init() || !m_context.compositorState.Init() ||
            !m_context.applicationsState.Init())
            return false;
        m_context.bConnected = true;
    }
    m_poses.Reset();
    m_events.Reset();
    m_display.Reset();
    return true;
}

void CVRSystemLatest::Cleanup() {
    m_context.bConnected = false;
    m_context.bIsCompositor = false;
    m_context.eventRing = {};
    m_context.compositorState.Close();
    m_context.applicationsState.Close();
    m_hiddenAreas.Reset();

    const std::scoped_lock lock(m_destroyOnCloseMutex);
    m_overlaysToDestroyOnClose.clear();
}

bool CVRSystemLatest::PollOverlayEvent(ETrackingUniverseOrigin eOrigin, VROverlayHandle_t ulOverlay,
                                       VREvent_t* pEvent, uint32_t unEventSize,
                                       TrackedDevicePose_t* pPose,
                                       VROverlayHandle_t* pulEventOverlay) {
    if (ulOverlay == k_ulOverlayHandleInvalid || (ulOverlay == k_ulOwnOverlays && !pulEventOverlay))
        return false;
    return m_events.PollEventOrQuit(
        {pEvent, unEventSize, ulOverlay, pulEventOverlay, eOrigin, pPose});
}

void CVRSystemLatest::AddOverlayToDestroyOnClose(VROverlayHandle_t ulOverlay) {
    const std::scoped_lock lock(m_destroyOnCloseMutex);
    const bool bWasNotListed = m_overlaysToDestroyOnClose.insert(ulOverlay).second;
    VR_ASSERT(bWasNotListed);
}

bool CVRSystemLatest::TakeOverlayFromDestroyOnClose(VROverlayHandle_t ulOverlay) {
    const std::scoped_lock lock(m_destroyOnCloseMutex);
    return m_overlaysToDestroyOnClose.erase(ulOverlay) != 0;
}

void CVRSystemLatest::GetProjectionRaw(EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                                       float* pflBottom) {
    StoreTangents(m_display.GetProjectionRaw(eEye), pflLeft, pflRight, pflTop, pflBottom);
}

void CVRSystemLatest::GetUnadjustedProjectionRaw(EVREye eEye, float* pflLeft, float* pflRight,
                                                 float* pflTop, float* pflBottom) {
    StoreTangents(m_display.GetEye(eEye).projection, pflLeft, pflRight, pflTop, pflBottom);
}

HmdMatrix34_t CVRSystemLatest::GetEyeToHeadTransform(EVREye eEye) {
    HmdMatrix34_t transform = m_display.GetEye(eEye).eyeToHead;
    Matrix34_SetTranslation(transform, Matrix34_GetTranslation(transform) * GetWorldScaleFactor());
    return transform;
}

bool CVRSystemLatest::ProjectHeadPointToEyes(HmdVector2_t* pvLeft, HmdVector2_t* pvRight) {
    const bool bLeft = m_display.ProjectHeadPoint(GetCachedEyeProjection(Eye_Left), pvLeft);
    return m_display.ProjectHeadPoint(GetCachedEyeProjection(Eye_Right), pvRight) && bLeft;
}

void CVRSystemLatest::GetDevicePosesRelativeToNow(ETrackingUniverseOrigin eOrigin,
                                                  float flSecondsFromNow,
                                                  TrackedDevicePose_t* pPoses, uint32_t unCount,
                                                  bool bAllowOverrides) {
    GetDevicePosesAtTime(eOrigin, GetSecondsSinceStart() + flSecondsFromNow, pPoses, unCount,
                         bAllowOverrides, true);
}

void CVRSystemLatest::GetDevicePosesAtTime(ETrackingUniverseOrigin eOrigin, double flTime,
                                           TrackedDevicePose_t* pPoses, uint32_t unCount,
                                           bool bAllowOverrides, bool bAdjust) {
    m_poses.GetPosesAtTime(eOrigin, flTime, SpanOf(pPoses, unCount), bAllowOverrides, bAdjust);
}

void CVRSystemLatest::ApplyTransform(TrackedDevicePose_t* pOutput, const TrackedDevicePose_t* pPose,
                                     const HmdMatrix34_t* pTransform) {
    if (pOutput && pPose && pTransform)
        *pOutput = ApplyTransformToPose(*pPose, *pTransform);
}

void CVRSystemLatest::AdjustPoses(TrackedDevicePose_t* pPoses, uint32_t unCount, float flScale) {
    m_poses.AdjustPoses(SpanOf(pPoses, unCount), flScale);
}

void CVRSystemLatest::AdjustPose(TrackedDeviceIndex_t unDevice, TrackedDevicePose_t* pPose,
                                 float flScale) {
    if (pPose)
        m_poses.AdjustPose(unDevice, *pPose, flScale);
}

void CVRSystemLatest::FeedPosesToInput(const TrackedDevicePose_t* pPoses, uint32_t unCount) {
    m_poses.FeedPosesToInput(0, SpanOf(pPoses, unCount));
}

uint32_t CVRSystemLatest::GetSortedTrackedDeviceIndicesOfClass(
    ETrackedDeviceClass eClass, TrackedDeviceIndex_t* punDevices, uint32_t unCapacity,
    TrackedDeviceIndex_t unReferenceDevice) {
    return m_devices.GetSortedIndicesOfClass(eClass, SpanOf(punDevices, unCapacity),
                                             unReferenceDevice);
}

uint64_t CVRSystemLatest::GetUint64TrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                         ETrackedDeviceProperty eProperty,
                                                         ETrackedPropertyError* peError) {
    if (unDevice != k_unWebServerSecretDevice)
        return m_devices.GetProperty<uint64_t>(unDevice, eProperty, peError).value_or(0);
    IVRControlPanel* pControlPanel = vr_internal::VRControlPanel();
    return pControlPanel ? pControlPanel->GetWebServerSecret() : 0;
}

HmdMatrix34_t CVRSystemLatest::GetMatrix34TrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                                ETrackedDeviceProperty eProperty,
                                                                ETrackedPropertyError* peError) {
    return m_devices.GetProperty<HmdMatrix34_t>(unDevice, eProperty, peError)
        .value_or(k_identityMatrix34);
}

uint32_t CVRSystemLatest::GetArrayTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                        ETrackedDeviceProperty eProperty,
                                                        PropertyTypeTag unTag, void* pBuffer,
                                                        uint32_t unBufferSize,
                                                        ETrackedPropertyError* peError) {
    const PropertyInfo_t info =
        m_devices.ReadProperty(unDevice, eProperty, unTag, pBuffer, unBufferSize, peError);
    return !info.eError || info.eError == TrackedProp_BufferTooSmall ? info.unSize : 0;
}

uint32_t CVRSystemLatest::GetStringTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                         ETrackedDeviceProperty eProperty,
                                                         char* pchBuffer, uint32_t unBufferSize,
                                                         ETrackedPropertyError* peError) {
    const PropertyInfo_t info = m_devices.ReadProperty(unDevice, eProperty, k_unStringPropertyTag,
                                                       pchBuffer, unBufferSize, peError);
    if (info.eError != TrackedProp_Success && unBufferSize > 0)
        StoreIfWanted(pchBuffer, '\0');
    return info.unSize;
}

const char* CVRSystemLatest::GetPropErrorNameFromEnum(ETrackedPropertyError eError) {
    return ETrackedPropertyErrorToString(eError);
}

const char* CVRSystemLatest::GetButtonIdNameFromEnum(EVRButtonId eButton) {
    return EVRButtonIdToString(eButton);
}

const char* CVRSystemLatest::GetControllerAxisTypeNameFromEnum(EVRControllerAxisType eAxisType) {
    return EVRControllerAxisTypeToString(eAxisType);
}

bool CVRSystemLatest::PollNextEventWithPose(ETrackingUniverseOrigin eOrigin, VREvent_t* pEvent,
                                            uint32_t unEventSize, TrackedDevicePose_t* pPose) {
    return pPose &&
           m_events.PollEventOrQuit(
               {.pEvent = pEvent, .unEventSize = unEventSize, .eOrigin = eOrigin, .pPose = pPose});
}

bool CVRSystemLatest::PollNextEventWithPoseAndOverlays(ETrackingUniverseOrigin eOrigin,
                                                       VREvent_t* pEvent, uint32_t unEventSize,
                                                       TrackedDevicePose_t* pPose,
                                                       VROverlayHandle_t* pulOverlay) {
    return pulOverlay && m_events.PollEventOrQuit({.pEvent = pEvent,
                                                   .unEventSize = unEventSize,
                                                   .ulOverlayFilter = k_ulOwnOverlays,
                                                   .pulEventOverlay = pulOverlay,
                                                   .eOrigin = eOrigin,
                                                   .pPose = pPose,
                                                   .bTellOverlays = true});
}

bool CVRSystemLatest::PollNextOverlayEventWithPose(VREvent_t* pEvent, uint32_t unEventSize,
                                                   VROverlayHandle_t ulOverlay, uint32_t* punCursor,
                                                   VROverlayHandle_t* pulEventOverlay) {
    return punCursor && m_events.PollEventOrQuit({.pEvent = pEvent,
                                                  .unEventSize = unEventSize,
                                                  .ulOverlayFilter = ulOverlay,
                                                  .pulEventOverlay = pulEventOverlay,
                                                  .punCursor = punCursor});
}

const char* CVRSystemLatest::GetEventTypeNameFromEnum(EVREventType eType) {
    return EVREventTypeToString(eType);
}

bool CVRSystemLatest::IsRuntimeDrawingControllers() {
    return HasSystemBehaviorFlag(k_unRuntimeDrawsControllersFlags);
}

bool CVRSystemLatest::ShouldApplicationPause() {
    return HasSystemBehaviorFlag(k_unApplicationPauseFlags);
}

void CVRSystemLatest::SetInputFocusProcess(uint32_t unInputPid, uint32_t unGamepadPid) {
    const auto tracking = m_context.LockTracking();
    // With each of the compositor's frames, so that a block that another process cut short, and
    // that was made anew as zero, names its compositor again.
    if (m_context.bIsCompositor)
        tracking->unCompositorProcessId = m_context.unProcessId;
    tracking->SetInputFocusProcessId(unInputPid);
    tracking->unGamepadFocusProcessId = unGamepadPid;
    if (unGamepadPid != 0)
        tracking->unLastGamepadFocusProcessId = unGamepadPid;
}

bool CVRSystemLatest::IsDashboardVisible() {
    return ::IsDashboardVisible();
}

uint32_t CVRSystemLatest::GetTrackingRecordingPath(char* pchBuffer, uint32_t unBufferSize) {
    const auto tracking = m_context.LockTracking();
    SafeStrCopy(SpanOf(pchBuffer, unBufferSize), StringFromBuffer(tracking->recordingPath));
    return sizeof(tracking->recordingPath);
}

void CVRSystemLatest::RegisterAsSceneMixer() {
    m_context.LockTracking()->unCompositorProcessId = m_context.unProcessId;
    m_context.bIsCompositor = true;
    m_context.bPoseOverridesAllowed = false;
    m_context.core.CreateExtraSceneMixerClientBase();
}

bool CVRSystemLatest::HasNewestFrameTiming() {
    FrameTiming_t newest{.unSize = sizeof(newest)};
    return GetFrameTimings(&newest, 1) && newest.unFrameIndex != 0;
}

uint32_t CVRSystemLatest::GetFrameTimings(FrameTiming_t* pTimings, uint32_t unCount) {
    const auto compositor = m_context.compositorState.Lock();
    return compositor ? compositor->frameTimings.remote.CopyNewest(pTimings, unCount) : 0;
}

void CVRSystemLatest::RegisterInterface(const char* pchVersion, void* pInterface) {
    RegisterGenericInterface(EmptyIfNull(pchVersion), pInterface);
}

uint32_t CVRSystemLatest::GetAppContainerFilePaths(char* pchBuffer, uint32_t unBufferSize) {
    std::vector<std::string> paths = m_context.core.GetDiagnosticPaths();
    uint32_t unRequired = 0;
    for (const std::string& sPath : paths)
        unRequired += sPath.size() + 1;
    std::erase(paths, "");
    if (unBufferSize >= unRequired)
        SafeStrCopy(SpanOf(pchBuffer, unBufferSize), JoinStrings(paths, ";"));
    return unRequired;
}

const char* CVRSystemLatest::GetRuntimeVersion() {
    static const std::string s_sVersion = GetRuntimeVersionString();
    return s_sVersion.c_str();
}

} // namespace vr
