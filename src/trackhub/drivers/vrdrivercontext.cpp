/*
 * Answers a driver's request for an interface by version string. The context holds one set of
 * services made for a single driver number; FindInterface tries those and their earlier versions
 * first, then the registry. GetGenericInterface wraps that search: it turns away the IPC resource
 * manager and translates a null result into an error code.
 */
#include "trackhub/drivers/vrdrivercontext.h"

#include "tandril/containerhandles.h"
#include "tandril/internal/chaperoneserverdriver.h"
#include "tandril/ipcresourcemanager.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcommon/registry/interfaceregistry.h"
#include "vrcommon/settings/settingsmanager.h"

using namespace vr;

namespace {

struct OwnInterface_t {
    std::string_view svVersion;
    void* pInterface;
    // Set where an older version of the family is to be built around this very object; otherwise
    // such a request reaches the registry without an owner.
    bool bOwnsEarlierVersions = false;
};

/// Whether the two differ at most in the number after the last underscore.
bool IsSameFamily(std::string_view svVersion, std::string_view svLatest) {
    // Keeping the underscore separates names that merely begin alike: a latest "Foo_003" gives
    // "Foo_", which "Foo_001" matches and "FooBar_003" does not.
    return svVersion.starts_with(svLatest.substr(0, svLatest.rfind('_') + 1));
}

} // namespace

// The driver manager must already know unDriver, as three members take its name here.
CVRDriverContextLatest::CVRDriverContextLatest(IDriverServer& server, uint32_t unDriver)
    : m_server(server), m_unDriver(unDriver), m_host(server, unDriver), m_input(server, unDriver),
      m_settings(server.GetSettingsManager(), server.GetDriverManager().GetDriverName(unDriver)),
      m_log(server.GetDriverManager().GetDriverName(unDriver)),
      m_anchors(unDriver, server.GetDriverManager().GetDriverName(unDriver)) {}

void* CVRDriverContextLatest::GetGenericInterface(const char* pchVersion, EVRInitError* peError) {
    const std::string_view svVersion = EmptyIfNull(pchVersion);
    // The whole family is refused before the registry can answer for it.
    if (StringEqualsIgnoreCase(svVersion, IVRIPCResourceManagerClient_Version) ||
        IsSameFamily(svVersion, IVRIPCResourceManagerClient_Version)) {
        LogWithLevel(LogLevel_Warning,
                     "CVRDriverContextLatest::GetIPCResourceManager used on non-Linux platform.");
        if (peError)
            *peError = VRInitError_IPC_ServerInitFailed;
        return nullptr;
    }

    void* pInterface = FindInterface(svVersion);
    if (peError)
        *peError = pInterface ? VRInitError_None : VRInitError_Init_InterfaceNotFound;
    return pInterface;
}

DriverHandle_t CVRDriverContextLatest::GetDriverHandle() {
    return MakeContainerHandle(ContainerKind_Driver, m_unDriver);
}

void* CVRDriverContextLatest::FindInterface(std::string_view svVersion) {
    // The void pointers need these casts: m_input has two interface bases, each with its own
    // address.
    const OwnInterface_t ownInterfaces[] = {
        {ITrackHubDriverHost_Version, static_cast<ITrackHubDriverHost*>(&m_host), true},
        {IVRDriverInput_Version, static_cast<IVRDriverInput*>(&m_input), true},
        {IVRDriverInputInternal_Version, static_cast<IVRDriverInputInternal*>(&m_input)},
        {IVRSettings_Version, static_cast<IVRSettings*>(&m_settings), true},
        {IVRDriverLog_Version, static_cast<IVRDriverLog*>(&m_log)},
        {IVRDriverSpatialAnchors_Version, static_cast<IVRDriverSpatialAnchors*>(&m_anchors)},
        {IVRChaperoneServerDriver_Version, &m_server.GetChaperoneServerDriver()},
    };
    for (const OwnInterface_t& own : ownInterfaces) {
        // The exact match comes first, since the family test accepts the latest version too and
        // would send it to the registry.
        if (StringEqualsIgnoreCase(svVersion, own.svVersion))
            return own.pInterface;
        if (own.bOwnsEarlierVersions && IsSameFamily(svVersion, own.svVersion))
            return CreateRegisteredInterfaceFor(svVersion, own.pInterface);
    }
    return CreateRegisteredInterface(svVersion);
}
