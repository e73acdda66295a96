/*
 * Turns the server's bindings and the state of the devices into an engine that computes this
 * process's actions. Refresh compares the version of the files and the surroundings with those
 * last seen, and rebuilds the engine only on a difference. Update then runs one frame on that
 * engine and sends out its results: claimed sources through the shared connection block, progress
 * as events to everyone, and vibrations as events to the driver. Two shared blocks feed it, one
 * that it only reads for devices and claims, and one that it also writes.
 */
#include "appcore/input/applicationinput.h"

#include "appcore/connection/applicationtypes.h"
#include "appcore/system/vrsystemlatest.h"
#include "tandril/settings.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcommon/rendermodels/rendermodelmanager.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/timer.h"

#include <cmath>

using namespace vr;

namespace {

constexpr char k_pchInputSettings[] = "input";
constexpr char k_pchDominantHandSetting[] = "DominantHand";

/// Changes when a device comes, or takes another path.
uint64_t HashDevicePaths(std::span<const InputComponentDesc_t> components) {
    constexpr uint64_t k_ulPrime = 0x100000001b3;
    // Starting from the count and multiplying after each step makes both number and order matter,
    // so two devices that swap places change the hash. An empty list gives 0, the same as fresh
    // surroundings.
    uint64_t ulHash = components.size();
    for (const InputComponentDesc_t& component : components)
        ulHash = (ulHash ^ component.ulDevicePath) * k_ulPrime;
    return ulHash;
}

} // namespace

bool CApplicationInput::Init() {
    m_unProcessId = ProcessGetCurrentId();
    m_bLegacyAllowed = true;
    // Room for the largest possible list, so that refilling it under the shared lock in
    // ReadSurroundings need not allocate.
    m_claimedSources.reserve(std::tuple_size_v<decltype(InputState_t::sourcePriorities)>);
    m_services.renderModels.SetDeviceSimulation(&m_simulation);
    return m_inputState.Init() && InputConnectionState_t::Open(m_connectionState, m_unProcessId);
}

void CApplicationInput::Cleanup() {
    // Reset writes to the connection block, so it has to run before that closes. It also records a
    // files version, which is cleared afterwards so that a later Init fetches again.
    Reset();
    m_filesVersion.reset();
    m_nRetryTicks = 0;
    m_connectionState.Close();
    m_inputState.Close();
}

void CApplicationInput::StartScene() {
    m_simulation.ClearOverrides();
    Refresh();
}

void CApplicationInput::Reset() {
    m_files = {};
    m_pEngine.reset();
    ++m_unGeneration;
    if (!m_connectionState.IsValid())
        return;
    m_simulation.Apply(m_files);
    const auto pConnection = m_connectionState.Lock();
    pConnection->unClaimedSourceCount = 0;
    // Marks the server's present bindings as already seen. Refresh therefore fetches nothing until
    // the checksum or the counter moves.
    m_filesVersion = {pConnection->unBindingsChecksum, pConnection->unChangeCounter};
}

bool CApplicationInput::MayHaveActions() {
    const InputConnectionState_t* pConnection = m_connectionState.GetUnlocked();
    if (!pConnection || !(pConnection->unFlags & InputConnectionState_t::Flag_Created))
        return false;
    // An OpenXR application makes its manifest of the actions that it has handles for.
    return m_pEngine || !m_filesVersion ||
           IsTypeAmong(m_services.core.GetApplicationType(),
                       {VRApplication_OpenXRInstance, VRApplication_OpenXRScene,
                        VRApplication_OpenXROverlay}) ||
           Refresh();
}

bool CApplicationInput::IsUsingLegacyInput() const {
    // Both bits are required: the legacy flag counts for nothing until the server has created the
    // connection, hence the comparison with the whole mask.
    constexpr uint8_t k_unBoth =
        InputConnectionState_t::Flag_LegacyInput | InputConnectionState_t::Flag_Created;
    const InputConnectionState_t* pConnection = m_connectionState.GetUnlocked();
    return m_bLegacyAllowed && pConnection && (pConnection->unFlags & k_unBoth) == k_unBoth;
}

void CApplicationInput::SetLegacyInputAllowed(bool bAllowed) {
    // Kept here too, since the server sets the flag anew with every manifest that it loads.
    m_bLegacyAllowed = bAllowed;
    if (const auto pConnection = m_connectionState.Lock()) {
        constexpr uint8_t k_unFlag = InputConnectionState_t::Flag_LegacyInput;
        pConnection->unFlags =
            bAllowed ? pConnection->unFlags | k_unFlag : pConnection->unFlags & ~k_unFlag;
    }
}

const CBindingEngine* CApplicationInput::Refresh() {
    if (!m_connectionState.IsValid())
        return nullptr;
    const bool bNewFiles = FetchFilesIfChanged();
    // Has to follow the fetch, since the dominant hand depends on the manifest and the application
    // key that came with the files.
    const Surroundings_t surroundings = ReadSurroundings();
    // The exchange stands first so that the new surroundings are stored even when new files alone
    // would force a rebuild.
    if (std::exchange(m_surroundings, surroundings) != surroundings || bNewFiles)
        BuildEngine();
    return m_pEngine.get();
}

bool CApplicationInput::FetchFilesIfChanged() {
    // The server gives up on a client that asks too often, so a load under way is not polled.
    const FilesVersion_t version = [&] {
        // The lock ends with this lambda, before the fetch waits for the server. As the version is
        // read before the fetch, a change made meanwhile still differs from it and leads to
        // another fetch.
        const auto pConnection = m_connectionState.Lock();
        return FilesVersion_t{pConnection->unBindingsChecksum, pConnection->unChangeCounter};
    }();
    // An empty stored version equals no real one, so the first call always gets past this
    // comparison.
    if (version == m_filesVersion || GetTicks() < m_nRetryTicks)
        return false;

    std::optional<CBindingFiles> files = CBindingFiles::Fetch(m_services);
    if (!files) {
        constexpr double k_flRetrySeconds = 2;
        // The stored version stays as it was, so the fetch is tried again by the first call after
        // two seconds. Until then the old files and engine remain in use.
        m_nRetryTicks = GetTicks() + SecondsToTicks(k_flRetrySeconds);
        return false;
    }
    m_files = std::move(*files);
    m_sAppKey = m_services.core.GetAppKey();
    m_filesVersion = version;
    return true;
}

CApplicationInput::Surroundings_t CApplicationInput::ReadSurroundings() {
    Surroundings_t surroundings{
        .unSettingsChanges = m_services.core.GetSettingsSectionChangeCount(k_pchInputSettings),
        .eDominantHand = GetDominantHand()};
    InputComponentDesc_t newest{};
    {
        const auto pState = m_inputState.Lock();
        surroundings.ulDevicesHash = HashDevicePaths(pState->GetComponents());
        if (!pState->GetComponents().empty())
            newest = pState->GetComponents().back();
        // The claims are copied on every call but are no part of the surroundings, so a change in
        // them reaches the next frame without a rebuild.
        m_claimedSources.clear();
        for (const InputSourcePriority_t& claim : pState->GetSourcePriorities())
            m_claimedSources.push_back(claim.ulInputSource);
    }
    // A component is listed a moment before it has a value, and cannot be bound until then.
    if (surroundings != m_surroundings &&
        !m_services.Paths().Has(newest.ulContainer, newest.ulComponentPath))
        surroundings.ulDevicesHash = ~surroundings.ulDevicesHash;
    // Say the new list hashes to h and its last component has no value yet: ~h is stored and the
    // engine built. Later calls get ~h again and build nothing. Once the value is there the result
    // is h, which differs from ~h and causes one more build; from then on the check is skipped.
    return surroundings;
}

void CApplicationInput::BuildEngine() {
    // The old engine is kept alive until the end of this method, so that the new one can take over
    // from it.
    const std::unique_ptr<CBindingEngine> pPrevious = std::move(m_pEngine);
    ++m_unGeneration;
    m_simulation.Apply(m_files);
    const CInputActionManifest* pManifest = m_files.GetManifest();
    // Without a manifest there is no engine, and publishing now withdraws the claims that the old
    // one made.
    if (!pManifest)
        return PublishClaims();

    const auto eHand = m_surroundings.eDominantHand.value_or(TrackedControllerRole_RightHand);
    m_pEngine = std::make_unique<CBindingEngine>(
        *pManifest, m_files.FitToDevices(m_services, eHand), m_services.paths,
        m_services.properties, std::bind_front(&CApplicationInput::GetStickDeadzone, this));
    if (pPrevious)
        m_pEngine->ContinueFrom(*pPrevious);
    PrepareProgressEvents();
}

void CApplicationInput::PrepareProgressEvents() {
    const PropertyContainerHandle_t ulContainer = m_services.core.GetClientPathContainer();
    m_announcedProgress.clear();
    for (const LiveProgress_t& progress : m_pEngine->GetProgresses()) {
        // Events carry only handles, so the icon's name is stored as a property in this process's
        // container. The third progress, for example, gets /input_progress/icon_2.
        const PathHandle_t ulIconPath = m_services.Paths().ToHandle(
            "/input_progress/icon_" + std::to_string(m_announcedProgress.size()));
        m_services.Paths().SetString(ulContainer, ulIconPath, progress.sIcon);
        m_announcedProgress.push_back({ulContainer, ulIconPath, progress.ulDevicePath,
                                       progress.ulSourcePath, progress.ulActionPath});
    }
}

std::optional<ETrackedControllerRole> CApplicationInput::GetDominantHand() const {
    if (!m_files.GetManifest() || !m_files.GetManifest()->SupportsDominantHandSetting())
        return std::nullopt;
    // Any value other than the left hand, an unset one included, counts as the right.
    const int32_t nHand =
        m_services.core.GetSettings()->GetInt32(m_sAppKey.c_str(), k_pchDominantHandSetting);
    return nHand == TrackedControllerRole_LeftHand ? TrackedControllerRole_LeftHand
                                                   : TrackedControllerRole_RightHand;
}

// The engine is not touched here; the next Refresh reads the setting back and rebuilds if the hand
// has changed.
bool CApplicationInput::SetDominantHand(ETrackedControllerRole eHand) const {
    EVRSettingsError eError = VRSettingsError_None;
    m_services.core.GetSettings()->SetInt32(m_sAppKey.c_str(), k_pchDominantHandSetting, eHand,
                                            &eError);
    return eError == VRSettingsError_None;
}

float CApplicationInput::GetStickDeadzone(const std::string& sControllerType,
                                          const std::string& sDevicePath) const {
    // A controller type "wand" at /user/hand/left has the key thumbstickDeadzone_wand_left. If
    // that cannot be read, the general key applies to it.
    const std::string sGeneralKey = "thumbstickDeadzone";
    const std::string sOwnKey =
        sGeneralKey + "_" + sControllerType + "_" + GetFileName(sDevicePath);
    IVRSettings& settings = *m_services.core.GetSettings();
    EVRSettingsError eError = VRSettingsError_None;
    float flDeadzone = settings.GetFloat(k_pchInputSettings, sOwnKey.c_str(), &eError);
    if (eError != VRSettingsError_None)
        flDeadzone = settings.GetFloat(k_pchInputSettings, sGeneralKey.c_str());
    return std::clamp(flDeadzone, 0.0f, 1.0f);
}

void CApplicationInput::Update(std::span<const ActiveActionSet_t> sets) {
    // Needs an engine, so callers have to get a non-null result from Refresh first. Sets can only
    // be activated between the beginning and the end of a frame.
    m_pEngine->BeginFrame();
    for (const ActiveActionSet_t& set : sets)
        m_pEngine->ActivateSet(set);

    // These defaults hold for the system's own processes: input is allowed, internal input is
    // visible, and other processes' claims are left out.
    FrameConditions_t conditions{GetTicks(), true, true};
    if (!IsPartOfSystem()) {
        conditions.bInputAllowed = m_services.system.IsInputAvailable();
        conditions.bSeeInternal = m_services.system.IsSystemButtonSentToAll();
        conditions.claimedSources = m_claimedSources;
    }
    m_pEngine->EndFrame(conditions);

    // What follows reads the results of the finished frame, so it cannot move above EndFrame.
    PublishClaims();
    AnnounceProgress();
    for (const FilterVibration_t& tick : m_pEngine->GetVibrations())
        SendVibration(m_pEngine->GetDevices().GetContainer(tick.unDevice), tick.ulComponentPath, 0,
                      tick.vibration);
}

bool CApplicationInput::IsPartOfSystem() const {
    return m_services.core.IsSystemProcess() ||
           m_services.PeekTracking().unCompositorProcessId == m_unProcessId;
}

void CApplicationInput::PublishClaims() {
    std::span<const PathHandle_t> claims =
        m_pEngine ? m_pEngine->GetClaims() : std::span<const PathHandle_t>();
    // Nobody else writes them.
    if (std::ranges::equal(claims, m_connectionState.GetUnlocked()->GetClaimedSources()))
        return;
    const auto pConnection = m_connectionState.Lock();
    // The shared array has a fixed size. A longer list is cut, and its first entries are kept.
    claims = claims.first(std::min(claims.size(), pConnection->claimedSources.size()));
    std::ranges::copy(claims, pConnection->claimedSources.begin());
    pConnection->unClaimedSourceCount = claims.size();
}

void CApplicationInput::AnnounceProgress() {
    // In steps, since every process has to read each event.
    constexpr float k_flSteps = 20;
    const std::span<const LiveProgress_t> progresses = m_pEngine->GetProgresses();
    for (size_t i = 0; i < progresses.size(); ++i) {
        // Rounds down to twentieths: 0.37 and 0.39 both become 0.35 and cause one event between
        // them, while 0.42 becomes 0.4 and causes the next.
        const float flProgress =
            std::floor(m_pEngine->GetProgress(progresses[i]) * k_flSteps) / k_flSteps;
        // The index is shared with the engine's list, which holds because PrepareProgressEvents
        // refills this one for each new engine.
        if (std::exchange(m_announcedProgress[i].flProgress, flProgress) == flProgress)
            continue;
        VREvent_t event{VREvent_Input_ProgressUpdate, k_unTrackedDeviceIndexInvalid};
        event.data.inputProgress = m_announcedProgress[i];
        m_services.core.PostEvent(event);
    }
}

void CApplicationInput::Vibrate(const BoundAction_t& action, PathHandle_t ulDevice,
                                float flStartSecondsFromNow, const Vibration_t& vibration) const {
    const CComponentReader& devices = m_pEngine->GetDevices();
    const DeviceRestriction_t restriction = devices.Restrict(ulDevice);
    // Sends one event per matching binding, so an action bound to outputs on both hands reaches
    // both unless the device restricts it.
    for (const LiveBinding_t& binding : action.bindings) {
        if (devices.Matches(binding.unDevice, restriction))
            SendVibration(devices.GetContainer(binding.unDevice), binding.ulComponentPath,
                          flStartSecondsFromNow, vibration);
    }
}

void CApplicationInput::SendVibration(PropertyContainerHandle_t ulDevice,
                                      PathHandle_t ulComponentPath, float flStartSecondsFromNow,
                                      const Vibration_t& vibration) const {
    const auto output =
        m_services.Paths().TryGet<HapticComponentValue_t>(ulDevice, ulComponentPath);
    // An output without a value has no driver or component to address, so the vibration is dropped
    // silently.
    if (!output)
        return;
    VREvent_t event{VREvent_Input_HapticVibration, PropertyContainerToDeviceIndex(ulDevice),
                    flStartSecondsFromNow};
    // Out-of-range requests are bent into range and still sent: a duration of -1 becomes 0, and an
    // amplitude of 1.5 becomes 1.
    event.data.haptic = {
        output->ulContainer, output->ulComponent, std::max(vibration.flDurationSeconds, 0.0f),
        std::max(vibration.flFrequency, 0.0f), std::clamp(vibration.flAmplitude, 0.0f, 1.0f)};
    m_services.system.PostDriverEvent(event, static_cast<int32_t>(output->unDriver));
}
