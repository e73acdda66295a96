/*
 * Creates, connects and destroys the single OpenXR instance of the process. xrCreateInstance
 * builds the object and runs Init, which connects to the server and then sets up the system: its
 * id, view sizes, origins, input and graphics requirements. A missing headset still yields an
 * instance, but one without a system, which other calls have to check for. g_instanceMutex covers
 * creation and destruction from start to end, while the two transitions switch the connected
 * process between the instance and scene application types.
 */
#include "appcore/openxr/instance/instance.h"

#include "appcore/core/hmdsystem.h"
#include "appcore/openxr/bindings/graphicsrequirements.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/negotiation.h"
#include "appcore/openxr/instance/anysettings.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/paths/pathtext.h"
#include "vrcore/assert.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"
#include "vrcore/version.h"

using namespace vr;

namespace {

// Pause between two attempts to change the application type.
constexpr uint32_t k_unRetryMs = 500;

// Guards g_pInstance. It is held during the whole of Init and of the destructor, so a second
// create or destroy waits for the first to finish.
std::mutex g_instanceMutex;
/// Not deleted at exit: the application may still have threads in it.
CQxrInstance* g_pInstance = nullptr;

// Builds the JSON text that goes along with the connection request. The name is measured with
// strnlen because a name that fills its array has no terminator to stop at.
std::string MakeStartupInfo(const XrApplicationInfo& application) {
    Json::Value info;
    info["app_name"] =
        std::string(application.applicationName,
                    strnlen(application.applicationName, sizeof(application.applicationName)));
    info["is_system_process"] = GetExecutableBaseName() == "scenemixer";
    return Json_ToStyledString(info);
}

/// Reference spaces need both origins, so one that was never set starts where the head is.
void EnsureZeroPoses() {
    for (const ETrackingUniverseOrigin eOrigin :
         {TrackingUniverseSeated, TrackingUniverseStanding}) {
        if (!vr_internal::VRChaperoneInternal()->HasZeroPose(eOrigin))
            vr_internal::VRChaperone()->ResetZeroPoseForOrigin(eOrigin);
    }
}

// Asks again for as long as the server answers that it is busy or that another application is
// launching. There is no limit on the attempts, so the calling thread stays here until the answer
// changes.
XrResult SetOpenXRApplicationType(EVRApplicationType eType) {
    EVRInitError eError;
    while ((eError = vr_internal::AppCoreInternal()->ChangeAppType(eType)) ==
               VRInitError_Init_Retry ||
           eError == VRInitError_Init_AnotherAppLaunching)
        ThreadSleep(k_unRetryMs);

    // A running scene application gets its own result, so that callers can tell it from the other
    // errors, which become XR_ERROR_RUNTIME_FAILURE.
    if (eError == VRInitError_Init_AlreadyRunning)
        return QXR_ERROR(XR_ERROR_LIMIT_REACHED,
                         "Another scene application is already running. Lumetra only supports one "
                         "OpenXR or Tandril scene application running at a time.");
    if (eError)
        return QXR_ERROR(
            XR_ERROR_RUNTIME_FAILURE,
            "Unexpected error while trying to change the OpenXR application type: [%s]",
            EVRInitErrorToString(eError));
    return XR_SUCCESS;
}

// Changes the type only if the process currently has type eFrom. Asking twice for the same
// transition therefore fails the second time with XR_ERROR_CALL_ORDER_INVALID.
XrResult TransitionApplicationType(EVRApplicationType eFrom, EVRApplicationType eTo,
                                   const char* pchTo) {
    const EVRApplicationType eCurrent = vr_internal::AppCoreInternal()->GetApplicationType();
    if (eCurrent != eFrom)
        return QXR_ERROR(XR_ERROR_CALL_ORDER_INVALID,
                         "Client connection in an invalid state [%i], while attempting to "
                         "transition application to %s.",
                         eCurrent, pchTo);
    return SetOpenXRApplicationType(eTo);
}

} // namespace

CQxrInstance::CQxrInstance(const XrApplicationInfo& application, const CQxrExtensionSet& extensions)
    : m_application(application), m_extensions(extensions) {}

CQxrInstance::~CQxrInstance() {
    // They all use the connection while they go.
    DestroyAllChildren();
    // Released by hand because members are otherwise destroyed after this body, which would be
    // after Cleanup.
    m_pGraphicsRequirements.reset();
    if (m_pCore)
        m_pCore->Cleanup();
}

// Has three outcomes: connected with a system, true without one when no headset was found, and
// false for other errors or a system that could not be set up.
bool CQxrInstance::Init() {
    const EVRInitError eError =
        GetHmdSystem().Init(VRApplication_OpenXRInstance, MakeStartupInfo(m_application).c_str());
    if (eError == VRInitError_None) {
        // Set as soon as the connection stands, so that the destructor closes it even if
        // InitSystem fails.
        m_pCore = &GetHmdSystem();
        return InitSystem();
    }

    StartOpenXRLog(); // The failed start has closed it.
    if (eError != VRInitError_Init_HmdNotFound &&
        eError != VRInitError_Init_HmdNotFoundPresenceFailed)
        return QXR_ERROR(false, "CQxrInstance::Init failed: failed to init Lumetra\n");
    LogWithLevel(LogLevel_Warning,
                 "CQxrInstance::Init warning: Headset not found, unable to create a functional vr "
                 "instance, fix issue and restart Lumetra.\n");
    // m_pCore and the graphics requirements are still null here and the system id is
    // XR_NULL_SYSTEM_ID, which is how HasSystem tells this case.
    return true;
}

// Needs the connection, as it asks the server for properties, paths and settings.
bool CQxrInstance::InitSystem() {
    m_sTrackingSystem =
        GetTrackedDeviceStringProperty(k_unTrackedDeviceIndex_Hmd, Prop_TrackingSystemName_String);
    const std::string sSystemPath = "/system/lumetra/" + SanitizePathComponent(m_sTrackingSystem);
    // The system id is a path handle. If sanitizing leaves the name "halden" as it is, the path is
    // "/system/lumetra/halden".
    vr_internal::VRPaths()->StringToHandle(&m_ulSystemId, sSystemPath.c_str());
    InitSupportedFeatures();
    EnsureZeroPoses();
    m_input.Init();
    m_pGraphicsRequirements = CreateGraphicsRequirements();
    return m_pGraphicsRequirements->Init() ||
           QXR_ERROR(false,
                     "CQxrInstance::Init failed: failed to initialize graphics requirements\n");
}

void* CQxrInstance::GetGenericInterface(const char* pchVersion) const {
    return m_pCore ? m_pCore->GetGenericInterface(pchVersion, nullptr) : nullptr;
}

CClientObjects& CQxrInstance::GetClientObjects() {
    return GetHmdSystem().GetObjects();
}

std::string CQxrInstance::GetRuntimeName() const {
    return std::string("Lumetra/OpenXR") +
           (IsMetaCompatibilityMode() ? " in Meta compatibility mode" : "");
}

// Mode 2 applies to any headset, mode 1 to tracking system "halden" alone, and other values turn
// it off. So mode 1 with another tracking system gives false. An error in reading the setting is
// logged but does not enter the decision.
bool CQxrInstance::IsMetaCompatibilityMode() const {
    constexpr int32_t k_nOnItsHeadsets = 1, k_nAlways = 2;
    const bool bItsHeadset = m_sTrackingSystem == "halden";
    EVRSettingsError eError;
    const int32_t nMode = CAnySettings().GetInt32("openxr", "metaUnityPluginCompatibility", eError);
    LogInfo("[Lumetra] Meta plugin compatibility conditions: %d %d %d %d", bItsHeadset, false,
            nMode, eError);
    return nMode == k_nAlways || (nMode == k_nOnItsHeadsets && bItsHeadset);
}

XrResult CQxrInstance::TransitionToOpenXRScene() {
    return TransitionApplicationType(VRApplication_OpenXRInstance, VRApplication_OpenXRScene,
                                     "VrApplication_OpenXRScene");
}

XrResult CQxrInstance::TransitionToOpenXRInstance() {
    return TransitionApplicationType(VRApplication_OpenXRScene, VRApplication_OpenXRInstance,
                                     "VrApplication_OpenXRInstance");
}

XrResult qxr_xrCreateInstance(const XrInstanceCreateInfo* pInfo, XrInstance* phInstance) {
    QXR_VALIDATE(IsValidStructure(pInfo) && phInstance);
    // A null list of names is fine as long as the count is zero.
    QXR_VALIDATE(pInfo->enabledExtensionCount == 0 || pInfo->enabledExtensionNames);
    const std::lock_guard lock(g_instanceMutex);
    StartOpenXRLog(); // An earlier instance has closed it.
    if (g_pInstance)
        return QXR_ERROR(XR_ERROR_LIMIT_REACHED, "xrCreateInstance error: maximum 1 instance\n");
    const XrVersion ulVersion = pInfo->applicationInfo.apiVersion;
    // The patch number is not compared: 1.0.34 passes, 1.1.0 does not.
    if (XR_VERSION_MAJOR(ulVersion) != 1 || XR_VERSION_MINOR(ulVersion) != 0)
        return XR_ERROR_API_VERSION_UNSUPPORTED;
    VR_ASSERT(pInfo->createFlags == 0);

    CQxrExtensionSet extensions;
    // Comes before the instance is built, so a refused extension costs no connection, and the
    // instance can keep its set const.
    QXR_TRY(extensions.EnableAll({pInfo->enabledExtensionNames, pInfo->enabledExtensionCount}));
    // Owned by a unique_ptr until Init has succeeded; on failure the destructor closes a
    // connection that was already made.
    auto pInstance = std::make_unique<CQxrInstance>(pInfo->applicationInfo, extensions);
    if (!pInstance->Init())
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "xrCreateInstance error: failed to create instance\n");
    // Published last, so a failed attempt leaves the place free for another try.
    g_pInstance = pInstance.release();
    *phInstance = g_pInstance->GetHandle();
    return XR_SUCCESS;
}

XrResult qxr_xrDestroyInstance(XrInstance hInstance) {
    const std::lock_guard lock(g_instanceMutex);
    // Resolved under the lock, so that a destroy which had to wait looks up its handle after the
    // earlier one is done.
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    // The pointer is null before the destructor starts. It is the same object as `instance`, since
    // there is one at most.
    delete std::exchange(g_pInstance, nullptr);
    return XR_SUCCESS;
}

XrResult qxr_xrGetInstanceProperties(XrInstance hInstance, XrInstanceProperties* pProperties) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_VALIDATE(IsValidStructure(pProperties));
    const Version_t version = GetRuntimeVersion();
    pProperties->runtimeVersion =
        XR_MAKE_VERSION(version.unMajor, version.unMinor, version.unBuild);
    SafeStrCopy(pProperties->runtimeName, instance.GetRuntimeName());
    return XR_SUCCESS;
}
