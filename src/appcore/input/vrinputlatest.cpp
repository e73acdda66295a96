// The manifest, handles, frames, and the actions that are switches, numbers or vibrations.

#include "appcore/input/vrinputlatest.h"

#include "appcore/connection/appcore.h"
#include "appcore/connection/applicationtypes.h"
#include "generated_proto/vr_input_messages.pb.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"

#include <cmath>
#include <cstring>

namespace vr {

namespace {

/// The server answers a new manifest only when its bindings have loaded, or after two seconds.
constexpr uint32_t k_unManifestTimeoutMs = 2000 + CAppCore::k_unRequestTimeoutMs;

// Scene applications, OpenXR ones among them, stop just below the range of global priorities, so a
// set in that range is refused for them. Other types may go up to the last global priority.
// UpdateActionState compares each set with this limit.
int32_t GetHighestPriority(EVRApplicationType eType) {
    return IsTypeAmong(eType, {VRApplication_Scene, VRApplication_OpenXRScene})
               ? k_nFirstGlobalActionSetPriority - 1
               : k_nLastGlobalActionSetPriority;
}

} // namespace

bool CVRInputLatest::Init() {
    m_origins.Forget();
    // With the flag down, WantsPoses answers false again until an action has to choose between
    // devices.
    m_bChoosingDevice = false;
    const std::scoped_lock lock(m_input);
    return m_input.Init();
}

void CVRInputLatest::Cleanup() {
    const std::scoped_lock lock(m_input);
    m_input.Cleanup();
}

void CVRInputLatest::StartScene() {
    const std::scoped_lock lock(m_input);
    m_input.StartScene();
}

// Hands the error back unchanged, so that a caller can log and return in one statement. A reason,
// when given, takes the place of the error's name in the log.
EVRInputError CVRInputLatest::Report(EVRInputError eError, const char* pchOperation,
                                     const char* pchReason) {
    // Most operations are called in every frame.
    constexpr int k_nMostReports = 100;
    // Success leaves before the mutex, so an operation that works in every frame pays for one
    // comparison.
    if (eError == VRInputError_None)
        return eError;
    // Some callers hold the input's lock here and some do not, so the counts have a mutex of their
    // own.
    const std::scoped_lock lock(m_failuresMutex);
    // The map compares addresses, not text. That works because callers pass __func__, an array
    // that each function has once. The count is shared by all errors of an operation: the
    // hundredth failure is still logged, the next one is not.
    if (int& nCount = m_failureCounts[pchOperation]; nCount < k_nMostReports) {
        ++nCount;
        LogWithLevel(LogLevel_Warning, "[Input] %s failed. %s\n", pchOperation,
                     pchReason ? pchReason : EVRInputErrorToString(eError));
    }
    return eError;
}

EVRInputError CVRInputLatest::SetActionManifestPath(const char* pchPath) {
    if (!pchPath || !IsAbsolutePath(pchPath))
        return Report(VRInputError_InvalidParam, __func__, "The path must be absolute.");
    CVRMsg_Input_SetActionManifestPath request;
    request.set_action_manifest_path(pchPath);
    // Waits without the input's lock, so other threads can go on reading actions while the server
    // loads the bindings.
    const auto response =
        m_services.connection.SendMessageAndWait<VRMsg_Input_SetActionManifestPath>(
            request, k_unManifestTimeoutMs);
    if (!response)
        return Report(VRInputError_IPCError, __func__);

    // Refreshes at once, whatever error the server answered with, rather than leaving that to the
    // next call that needs bindings.
    const std::scoped_lock lock(m_input);
    m_input.Refresh();
    return Report(static_cast<EVRInputError>(response->error()), __func__);
}

void CVRInputLatest::SetXrInputConfig(const std::string& sManifest,
                                      const std::vector<std::string>& bindings) {
    CVRMsg_Input_SetXrInputConfig request;
    // An empty manifest leaves the field out of the message instead of sending an empty path.
    if (!sManifest.empty())
        request.set_action_manifest_path(sManifest);
    for (const std::string& sBinding : bindings)
        request.add_binding_json(sBinding);
    // There is no return value, so a failure shows in the log and nowhere else.
    if (const auto response =
            m_services.connection.SendMessageAndWait<VRMsg_Input_SetXrInputConfig>(
                request, k_unManifestTimeoutMs))
        Report(static_cast<EVRInputError>(response->error()), __func__);
    else
        Report(VRInputError_IPCError, __func__,
               "Did not get response from VRMsg_Input_SetXrInputConfig quick enough.");
}

void CVRInputLatest::ResetApplicationInput() {
    const std::scoped_lock lock(m_input);
    m_input.Reset();
}

// The three handle getters share this and differ in pchKind, which is used for the log alone.
// Missing arguments are refused first, then an application that cannot have actions, and last a
// path that has no handle.
EVRInputError CVRInputLatest::GetHandle(const char* pchPath, PathHandle_t* pulHandle,
                                        const char* pchKind) {
    if (!pchPath || !pulHandle)
        return VRInputError_InvalidParam;
    *pulHandle = k_ulInvalidPathHandle;
    // The lock lives as long as this if statement, so it is already released when the path is
    // turned into a handle.
    if (const std::scoped_lock lock(m_input); !m_input.MayHaveActions())
        return VRInputError_NoData;
    *pulHandle = m_services.Paths().ToHandle(pchPath);
    if (*pulHandle != k_ulInvalidPathHandle)
        return VRInputError_None;
    LogInfo("[Input] Handle not found for %s path: %s\n", pchKind, pchPath);
    return VRInputError_NameNotFound;
}

EVRInputError CVRInputLatest::GetActionSetHandle(const char* pchActionSetPath,
                                                 VRActionSetHandle_t* pulActionSet) {
    return Report(GetHandle(pchActionSetPath, pulActionSet, "action set"), __func__);
}

EVRInputError CVRInputLatest::GetActionHandle(const char* pchActionPath,
                                              VRActionHandle_t* pulAction) {
    return Report(GetHandle(pchActionPath, pulAction, "action"), __func__);
}

EVRInputError CVRInputLatest::GetInputSourceHandle(const char* pchSourcePath,
                                                   VRInputValueHandle_t* pulSource) {
    return Report(GetHandle(pchSourcePath, pulSource, "input source"), __func__);
}

EVRInputError CVRInputLatest::ReadActiveSets(const ActiveActionSet_t* pSets, uint32_t unSetSize,
                                             uint32_t unCount,
                                             std::vector<ActiveActionSet_t>& sets) {
    // A caller may pass records that end where unPadding begins, or whole ones; any other size is
    // refused, because the step between records would be unknown.
    const bool bKnownSize = unSetSize == sizeof(ActiveActionSet_t) ||
                            unSetSize == offsetof(ActiveActionSet_t, unPadding);
    // A null array is fine with a count of zero, which means that no set is active.
    if (!bKnownSize || (!pSets && unCount > 0))
        return VRInputError_InvalidParam;
    // Each record is zeroed first, so what a short record does not cover reads as zero. Assigning
    // also reuses the room the vector already has.
    sets.assign(unCount, {});
    // Steps by the caller's size, not by ours: if the short record has s bytes, record 2 starts at
    // byte 2 * s. Indexing pSets directly would go wrong from record 1 on.
    for (size_t i = 0; i < unCount; ++i)
        std::memcpy(&sets[i], reinterpret_cast<const std::byte*>(pSets) + i * unSetSize, unSetSize);
    return VRInputError_None;
}

EVRInputError CVRInputLatest::UpdateActionState(const ActiveActionSet_t* pSets, uint32_t unSetSize,
                                                uint32_t unCount) {
    const std::scoped_lock lock(m_input);
    // VRInputError_None is zero, so the branch is taken for errors alone.
    if (const EVRInputError eError = ReadActiveSets(pSets, unSetSize, unCount, m_activeSets))
        return Report(eError, __func__);
    const int32_t nHighest = GetHighestPriority(m_services.core.GetApplicationType());
    // One set above the limit refuses the whole call, before the input is refreshed or updated.
    if (std::ranges::any_of(m_activeSets,
                            [=](const ActiveActionSet_t& set) { return set.nPriority > nHighest; }))
        return Report(VRInputError_InvalidPriority, __func__);
    // Comes before Update, so that the new frame is worked out with the newest bindings.
    if (!m_input.Refresh())
        return Report(VRInputError_NoData, __func__);
    m_input.Update(m_activeSets);
    return VRInputError_None;
}

double CVRInputLatest::CurrentInputFrameTime() {
    const std::scoped_lock lock(m_input);
    // Takes the frame as it stands, without a refresh, so the time belongs to the values that the
    // action getters return. Before there is a frame, the current time stands in.
    const CBindingEngine* pFrame = m_input.GetFrame();
    return TicksToSecondsSinceStart(pFrame ? pFrame->GetFrameTicks() : GetTicks());
}

template <class Data>
EVRInputError CVRInputLatest::ReadAction(VRActionHandle_t ulAction, Data* pData,
                                         uint32_t unDataSize, VRInputValueHandle_t ulDevice) {
    // Data picks the kind of action. Whatever is not DigitalActionData_t is treated as analog, so
    // a third type would need a case of its own.
    constexpr bool k_bDigital = std::is_same_v<Data, DigitalActionData_t>;
    // The size must match exactly; unlike active sets, there is no shorter form. Past this check
    // the result is cleared, so a later error leaves the caller with zeroed data and not with
    // stale values.
    if (!pData || unDataSize != sizeof(Data))
        return VRInputError_InvalidParam;
    *pData = {};

    const std::scoped_lock lock(m_input);
    const CBindingEngine* pFrame = m_input.GetFrame();
    if (!pFrame)
        return VRInputError_NoData;
    const BoundAction_t* pAction = pFrame->FindAction(ulAction);
    if (!pAction)
        return VRInputError_InvalidHandle;
    // An action of the other kind has no value that fits Data, so it is an error and not an
    // inactive result.
    if (!(k_bDigital ? pAction->IsDigital() : pAction->IsAnalog()))
        return VRInputError_WrongType;
    // Must be decided at compile time, since each assignment compiles for one of the two data
    // types only.
    if constexpr (k_bDigital)
        *pData = pFrame->GetDigital(*pAction, ulDevice);
    else
        *pData = pFrame->GetAnalog(*pAction, ulDevice);
    return VRInputError_None;
}

EVRInputError CVRInputLatest::GetDigitalActionData(VRActionHandle_t ulAction,
                                                   DigitalActionData_t* pData, uint32_t unDataSize,
                                                   VRInputValueHandle_t ulRestrictToDevice) {
    return Report(ReadAction(ulAction, pData, unDataSize, ulRestrictToDevice), __func__);
}

EVRInputError CVRInputLatest::GetAnalogActionData(VRActionHandle_t ulAction,
                                                  AnalogActionData_t* pData, uint32_t unDataSize,
                                                  VRInputValueHandle_t ulRestrictToDevice) {
    return Report(ReadAction(ulAction, pData, unDataSize, ulRestrictToDevice), __func__);
}

EVRInputError CVRInputLatest::GetInputActionType(VRActionHandle_t ulAction,
                                                 EInputActionType* peType) {
    if (!peType)
        return Report(VRInputError_InvalidParam, __func__);
    *peType = InputActionType_None;
    // The type comes from the action's definition, so this works before the first
    // UpdateActionState. An unknown handle leaves the type at InputActionType_None.
    const auto read = [&](const CBindingEngine&, const BoundAction_t& action) {
        *peType = action.definition.eType;
        return VRInputError_None;
    };
    return Report(WithAction(ulAction, read), __func__);
}

EVRInputError CVRInputLatest::TriggerHapticVibrationAction(
    VRActionHandle_t ulAction, float flStartSecondsFromNow, float flDurationSeconds,
    float flFrequency, float flAmplitude, VRInputValueHandle_t ulRestrictToDevice) {
    // One test covers all four numbers: a NaN or an infinity in any of them keeps the sum from
    // being finite, and opposite infinities add up to NaN.
    if (!std::isfinite(flStartSecondsFromNow + flDurationSeconds + flFrequency + flAmplitude))
        return Report(VRInputError_InvalidParam, __func__);
    const auto vibrate = [&](const CBindingEngine&, const BoundAction_t& action) {
        if (action.definition.eType != InputActionType_SimpleHaptic)
            return VRInputError_WrongType;
        // A start in the past becomes now: -0.5 turns into 0. The other numbers are passed on as
        // given.
        m_input.Vibrate(action, ulRestrictToDevice, std::max(flStartSecondsFromNow, 0.0f),
                        {flDurationSeconds, flFrequency, flAmplitude});
        return VRInputError_None;
    };
    return Report(WithAction(ulAction, vibrate), __func__);
}

EVRInputError CVRInputLatest::GetDominantHand(ETrackedControllerRole* peHand) {
    if (!peHand)
        return Report(VRInputError_InvalidParam, __func__);
    const std::scoped_lock lock(m_input);
    m_input.Refresh();
    // An empty answer means that the application may not know the hand; it then gets
    // TrackedControllerRole_Invalid together with the error.
    const std::optional<ETrackedControllerRole> eHand = m_input.GetDominantHand();
    *peHand = eHand.value_or(TrackedControllerRole_Invalid);
    return Report(eHand ? VRInputError_None : VRInputError_PermissionDenied, __func__);
}

EVRInputError CVRInputLatest::SetDominantHand(ETrackedControllerRole eHand) {
    const std::scoped_lock lock(m_input);
    m_input.Refresh();
    // Whether the hand can be read also decides whether it can be set. This is tested before the
    // argument, so without permission even a wrong hand gives VRInputError_PermissionDenied.
    if (!m_input.GetDominantHand())
        return Report(VRInputError_PermissionDenied, __func__);
    if (eHand != TrackedControllerRole_LeftHand && eHand != TrackedControllerRole_RightHand)
        return Report(VRInputError_InvalidParam, __func__);
    return Report(m_input.SetDominantHand(eHand) ? VRInputError_None : VRInputError_IPCError,
                  __func__);
}

bool CVRInputLatest::IsUsingLegacyInput() {
    return m_input.IsUsingLegacyInput();
}

void CVRInputLatest::SetLegacyInputAllowed(bool bAllowed) {
    m_input.SetLegacyInputAllowed(bAllowed);
}

} // namespace vr
