/*
 * Hands most calls on: to the client objects in m_objects, to interfaces reached through
 * vr_internal, or as messages over the server connection. Its own work lies in changing the
 * application type, checking the client's SDK version, opening settings pages, gathering GPU facts
 * and numbering scene graph nodes. A change of type needs the server's consent first; then the
 * identity, the connection and the scene session follow in turn. The SDK version has a mutex of
 * its own, while the system layer state is a block that other processes write too.
 */
#include "appcore/core/appcoreinternal.h"

#include "appcore/core/clientobjects.h"
#include "appcore/core/gpucapabilities.h"
#include "appcore/core/logforwarder.h"
#include "appcore/core/scenemixerlink.h"
#include "appcore/core/systemappstarter.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/ipcresourcemanager.h"
#include "tandril/mailbox.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/displays/vendorhelpers.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/registry/interfaceregistry.h"
#include "vrcore/assert.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/version.h"

#include <atomic>

using namespace vr;

namespace {

/// Where in the settings window a page lies; null for one that is a window of its own.
Json::Value GetSettingsRoute(EShowUIPage ePage) {
    // Stays null until a member is set, which is how ShowUI tells a page inside the settings
    // window from one that has its own.
    Json::Value route;
    if (ePage == ShowUIPage_ControllerBinding || ePage == ShowUIPage_Trackers) {
        route["page"] = "controller_settings";
    } else if (ePage == ShowUIPage_DriverManager) {
        route["page"] = "startupshutdown_settings";
        route["section"] = "drivermanager";
    } else {
        return route;
    }
    route["type"] = "change_route";
    return route;
}

} // namespace

// May be null, which GetGpuCapabilities tests for. The getters that return the address of a member
// of m_objects never give null.
IVRSettings* CAppCoreInternal::GetSettings() {
    return vr_internal::VRSettings();
}

IVRResources* CAppCoreInternal::GetResources() {
    return &m_objects.resources;
}

IVRIPCResourceManagerClient* CAppCoreInternal::GetIPCResourceManager() {
    // The cast is right only while the version string names the same interface as the type, so the
    // two must be changed together.
    return static_cast<IVRIPCResourceManagerClient*>(
        CreateRegisteredInterface(IVRIPCResourceManagerClient_Version));
}

IVRProperties* CAppCoreInternal::GetPropertyManager() {
    return &m_objects.properties;
}

IVRPaths* CAppCoreInternal::GetPathManager() {
    return &m_objects.paths;
}

IVRSystem* CAppCoreInternal::GetSystem() {
    return vr_internal::VRSystem();
}

IVRRenderModels* CAppCoreInternal::GetRenderModels() {
    return vr_internal::VRRenderModels();
}

IVRDriverManager* CAppCoreInternal::GetDriverManager() {
    return &m_objects.driverManager;
}

uint32_t CAppCoreInternal::GetSettingsSectionChangeCount(const char* pchSection) {
    return m_objects.settings.GetSectionChangeCount(pchSection);
}

std::string CAppCoreInternal::ResolveResourcePath(const std::string& sPath,
                                                  const std::string& sDirectory) {
    return m_objects.resources.ResolveResourcePath(sPath, sDirectory);
}

void CAppCoreInternal::ListResourceFiles(std::vector<std::string>* pFolders,
                                         const std::string& sDirectory) {
    m_objects.resources.ListResourceFolders(pFolders, sDirectory);
}

PropertyContainerHandle_t CAppCoreInternal::GetClientPathContainer() {
    return m_objects.paths.GetClientPathContainer();
}

// A scene application gets the override container of the device, and other types get the container
// that the property manager has for it. The answer depends on m_identity.eType, so it can differ
// before and after ChangeAppType, and a handle kept across that call may be the wrong one.
PropertyContainerHandle_t
CAppCoreInternal::TrackedDeviceToPropertyContainer(TrackedDeviceIndex_t unDevice) {
    return m_identity.eType == VRApplication_Scene
               ? MakeContainerHandle(ContainerKind_TrackedDeviceOverride, unDevice)
               : m_objects.properties.DeviceIndexToPropertyContainer(unDevice);
}

EVRInitError CAppCoreInternal::ChangeAppType(EVRApplicationType eType) {
    LogInfo("Changing app type from %s to %s", EVRApplicationTypeToString(m_identity.eType),
            EVRApplicationTypeToString(eType));
    CVRMsg_ChangeAppType request;
    request.set_app_type(eType);
    const auto response = m_objects.connection.SendMessageAndWait<VRMsg_ChangeAppType>(request);
    if (!response) {
        LogWithLevel(LogLevel_Warning, "IPC failure changing app type");
        return VRInitError_Init_Internal;
    }
    // Zero is success. Until here nothing local has changed, so a refusal or a lost message leaves
    // the process with its old type throughout.
    if (const auto eError = static_cast<EVRInitError>(response->error())) {
        LogWithLevel(LogLevel_Warning, "ChangeAppType failed with %s",
                     EVRInitErrorToString(eError));
        return eError;
    }

    // From here on the type is in force: TrackedDeviceToPropertyContainer reads it from
    // m_identity, and the connection repeats it to the server in a later reconnect.
    m_identity.eType = eType;
    m_objects.connection.SetApplicationType(eType);
    m_objects.sceneSession.Follow(eType);
    LogInfo("Successfully changed app type");
    // An error from this step is returned although the type has already changed, and the change is
    // not undone. A caller must not take every error to mean that the old type still holds.
    return m_starter.StartSystemApps(true, VRInitError_None);
}

std::string CAppCoreInternal::GetAppKey() {
    return GetOwnAppKey();
}

bool CAppCoreInternal::AreWatchdogsDisabled() {
    // The debugger is asked about on every call, so one that is attached later counts as well.
    return m_identity.bWatchdogsDisabled || IsDebuggerAttached();
}

EVRInitError CAppCoreInternal::SetClientSdkVersion(const SdkVersion_t& version) {
    const std::scoped_lock lock(m_sdkVersionMutex);
    // The default value means that no version has been given yet, so the first other value is kept
    // for good and later calls are refused, even with the same version.
    if (m_sdkVersion != SdkVersion_t{})
        return VRInitError_Init_ClientVersionAlreadyProvided;
    // Stored before the comparison, so GetClientSdkVersion also reports a version that is then
    // refused as too new for this runtime.
    m_sdkVersion = version;

    const std::string sVersion =
        FormatVersionString({version.unMajor, version.unMinor, version.unBuild});
    LogInfo("Tandril SDK version %s\n", sVersion.c_str());
    const Version_t own = GetRuntimeVersion();
    // An equal version passes; only a client built with a newer SDK than the runtime is turned
    // away.
    if (SdkVersion_t{own.unMajor, own.unMinor, own.unBuild} >= version)
        return VRInitError_None;
    LogInfo("ERROR: This Lumetra Runtime is too old to support this app. Lumetra runtime version: "
            "%s, client SDK version: %s\n",
            GetRuntimeVersionString().c_str(), sVersion.c_str());
    return VRInitError_Init_InstallationTooOld;
}

SdkVersion_t CAppCoreInternal::GetClientSdkVersion() {
    const std::scoped_lock lock(m_sdkVersionMutex);
    return m_sdkVersion;
}

void CAppCoreInternal::AddLogSubscriber(uint64_t ulSubscriber) {
    m_logForwarder.AddSubscriber(ulSubscriber);
}

void CAppCoreInternal::RemoveLogSubscriber(uint64_t ulSubscriber) {
    m_logForwarder.RemoveSubscriber(ulSubscriber);
}

void CAppCoreInternal::QueueLocalEvent(const VREvent_t& event) {
    m_objects.system.QueueLocalEvent(event);
}

// Without the scene mixer's system interface the event is dropped and the caller is not told.
// PostExternalEvent does the same.
void CAppCoreInternal::PostEvent(const VREvent_t& event, uint32_t unTargetPid) {
    if (ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
        pSystem->PostGlobalEvent(event, unTargetPid);
}

void CAppCoreInternal::PostExternalEvent(VROverlayHandle_t ulOverlay, const VREvent_t& event) {
    if (ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
        pSystem->PostOverlayEvent(ulOverlay, event);
}

void CAppCoreInternal::SendWebMessage(const std::string& sMailbox, const std::string& sMessage) {
    CVRMsg_SendWebMessage request;
    request.set_destination(sMailbox);
    request.set_message(sMessage);
    // Sent one way and with the result dropped, so a caller cannot learn from this method whether
    // the message went out.
    m_objects.connection.SendMessage<VRMsg_SendWebMessage>(request);
}

void CAppCoreInternal::SendWebMessageJson(const std::string& sMailbox, const Json::Value& message) {
    SendWebMessage(sMailbox, Json_ToCompactString(message));
}

void CAppCoreInternal::ShowUI(EShowUIPage ePage) {
    const Json::Value route = GetSettingsRoute(ePage);
    VREvent_t event{.eType = VREvent_ShowUI};
    // A page inside the settings window is announced as the settings window, and the message below
    // then picks the page. ShowUIPage_Trackers, for example, sends an event with
    // ShowUIPage_Settings and a route whose page is controller_settings; a page without a route
    // keeps its own value and sends no message.
    event.data.unShowUIPage = route.isNull() ? ePage : ShowUIPage_Settings;
    PostEvent(event);

    if (IVRMailbox* pMailboxes = vr_internal::VRMailbox(); pMailboxes && !route.isNull()) {
        pMailboxes->SendMailboxMessage(k_ulInvalidMailbox, "settings/desktop",
                                       Json_ToCompactString(route).c_str());
    }
}

void CAppCoreInternal::ShowDevTools(int32_t nBrowserIndex) {
    VREvent_t event{.eType = VREvent_ShowDevTools};
    event.data.nBrowserIndex = nBrowserIndex;
    PostEvent(event);
}

bool CAppCoreInternal::GetTrackerManagerShowUI() {
    return CPathAccessor(&m_objects.paths)
        .Get<bool>(k_ulRootPathContainer, "/tracker_manager/show_ui");
}

int32_t CAppCoreInternal::GetStartupReason() {
    return CPathAccessor(&m_objects.paths).Get<int32_t>(k_ulRootPathContainer, "/startup_reason");
}

EVRInitError CAppCoreInternal::StartMenuShell() {
    return CSystemAppStarter::StartMenuShell();
}

std::vector<std::string> CAppCoreInternal::GetDiagnosticPaths() {
    const std::string sRoot = GetRuntimeInstallPath();
    return {PathRegistry_GetFilePath(), GetThisModulePath(), sRoot, JoinPath(sRoot, "bin")};
}

void CAppCoreInternal::GetGpuCapabilities(GpuCapabilities_t* pCapabilities) {
    if (!pCapabilities)
        return;
    const CPropertyAccessor properties(&m_objects.properties);
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd);
    // The facts are gathered first and judged in one go by JudgeGpuCapabilities, so a new
    // criterion needs its fact filled in before that call.
    GpuFacts_t facts{
        .nEdidVendorId = properties.GetInt32Property(ulHeadset, Prop_EdidVendorID_Int32),
        .nEdidProductId = properties.GetInt32Property(ulHeadset, Prop_EdidProductID_Int32),
    };
    if (IVRSettings* pSettings = GetSettings()) {
        // Zeroed at the start, so the buffer reads as an empty string if GetString writes nothing
        // to it.
        std::array<char, 256> vendor{};
        pSettings->GetString("GpuSpeed", "gpuSpeedVendor", vendor.data(), vendor.size());
        facts.sMeasuredVendor = StringFromBuffer(vendor);
    }

    facts.unNvidiaDriverVersion = Nv_GetDriverVersion();
    facts.bNvidiaMotionSmoothing = IsNvidiaMotionSmoothingSupported();
    // Nvidia is asked first and AMD only if that says no. If both say no, the field keeps its
    // default.
    if (Nv_HasDirectModeDisplay(facts.nEdidVendorId))
        facts.eDirectModeVendor = GpuVendor_Nvidia;
    else if (LiquidVR_HasDirectModeDisplay(facts.nEdidVendorId))
        facts.eDirectModeVendor = GpuVendor_Amd;

    *pCapabilities = JudgeGpuCapabilities(facts);
    // The condition tests whether there is an answer, not what it is: a known false also replaces
    // the value judged from the facts, while no answer leaves that value standing.
    if (const std::optional<bool> bSupported = m_sceneMixer.IsMotionSmoothingSupported())
        pCapabilities->motionSmoothing.bMet = *bSupported;
}

uint32_t CAppCoreInternal::NextSceneGraphId() {
    const auto pState = m_objects.systemLayerState.Lock();
    if (!pState) {
        VR_ASSERT_FAILED("pSystemLayerSharedState->IsValid()");
        return 0;
    }
    // Clients write the block too, also without the lock, so the counter may hold anything and
    // is read once. 0 names no node: it is passed over, as it is when the counter wraps.
    const std::atomic_ref counter(pState->unNextSceneGraphId);
    // With the counter at 0xFFFFFFFF this call returns that number and the store below wraps to 0.
    // The next call then reads 0, logs the wrap, returns 1 and stores 2.
    uint32_t unId = counter.load(std::memory_order_relaxed);
    if (unId == 0) {
        LogWithLevel(LogLevel_Warning, "NextSGID wrapped!");
        unId = 1;
    }
    // Load and store are separate steps, so it is the block's lock and not the atomic that keeps
    // two callers of this method from drawing the same number.
    counter.store(unId + 1, std::memory_order_relaxed);
    return unId;
}

// Reads without the lock, so the value is only a snapshot that may change at once. A block that is
// not there reads as false.
bool CAppCoreInternal::GetSystemLayerStateByte() {
    const SystemLayerSharedState_t* pState = m_objects.systemLayerState.GetUnlocked();
    return pState && pState->bFrameFlag;
}

CLegacyInput* CAppCoreInternal::GetLegacyInput() {
    return &m_objects.legacyInput;
}

// m_sceneMixer is a different object from m_objects.sceneMixer, through which the frame and
// texture calls below go.
void CAppCoreInternal::CreateExtraSceneMixerClientBase() {
    m_sceneMixer.CreateLimitedClient();
}

bool CAppCoreInternal::SubmitTextureSetInfo(uint32_t unIndex, uint32_t unCount,
                                            const SharedTextureHandle_t* pulTextures,
                                            const TextureWithExtendedValues_t* pLeft,
                                            const TextureWithExtendedValues_t* pRight,
                                            const VRTextureBounds_t* pLeftBounds,
                                            const VRTextureBounds_t* pRightBounds,
                                            EVRSubmitFlags eFlags, uint64_t ulValue) {
    // Both eyes are required, and the flag must say that the textures carry extended values, as
    // the layer below copies them in that form.
    if (!pLeft || !pRight || !(eFlags & Submit_TextureWithExtendedValues))
        return false;

    // Null bounds stand for the whole texture. The eyes and bounds are copied into the layer, left
    // before right, and ulValue is passed on as the display time in ticks.
    const TextureSetLayer_t layer{
        .eyes = {{{*pLeft, pLeftBounds ? *pLeftBounds : k_fullTextureBounds},
                  {*pRight, pRightBounds ? *pRightBounds : k_fullTextureBounds}}},
        .eFlags = eFlags,
        .nDisplayTicks = static_cast<int64_t>(ulValue)};
    const ESceneMixerError eError =
        m_objects.sceneMixer.GetFrames().SubmitTextureSetInfo(unIndex, layer, unCount, pulTextures);
    if (eError) {
        LogWithLevel(LogLevel_Error, "%s: failed to submit texture set info %d error=%s",
                     "CHmdSystemLatest::SubmitTextureSetInfo", unIndex,
                     ESceneMixerErrorToString(eError));
    }
    // The error code goes only to the log; the caller learns just whether there was one.
    return !eError;
}

void CAppCoreInternal::GetNextScanoutTiming(ScanoutTiming_t* pTiming) {
    if (pTiming)
        *pTiming = m_objects.sceneMixer.GetFrames().NextScanout();
}

void CAppCoreInternal::SetSharedTextureVulkanDevice(const VulkanDevice_t& device) {
    m_objects.sceneMixer.GetSharedTextures().SetVulkanDeviceData(device);
}
