#include "vrcommon/drivers/drivermanager.h"

#include "vrcommon/drivers/driverdiscovery.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcommon/settings/settingssections.h"
#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/systeminfo.h"

#include <algorithm>
#include <ranges>

using namespace vr;

namespace {

constexpr char k_pchBlockedKey[] = "blocked_by_safe_mode";

bool CompareDriverLoadOrder(const DriverRecord_t& a, const DriverRecord_t& b) {
    return std::tie(b.bRedirectsDisplay, b.nLoadPriority, a.sName) <
           std::tie(a.bRedirectsDisplay, a.nLoadPriority, b.sName);
}

} // namespace

EVRInitError CDriverManager::Init(CPropertyManager* pProperties) {
    m_pProperties = pProperties;
    m_statusIcons.SetPropertyManager(pProperties);
    if (m_vecDrivers.empty())
        m_eInitResult = FindDriversAndResources();
    return m_eInitResult;
}

EVRInitError CDriverManager::FindDriversAndResources() {
    std::string sRuntimePath;
    std::vector<std::string> externalFolders;
    if (!PathRegistry_GetPaths(&sRuntimePath, nullptr, nullptr, nullptr, nullptr, &externalFolders))
        return VRInitError_Init_PathRegistryNotFound;
    for (CDriverManifest& manifest : DiscoverDrivers(sRuntimePath, externalFolders))
        static_cast<CDriverManifest&>(m_vecDrivers.emplace_back()) = std::move(manifest);
    ApplySettings();

    const std::string sResourcesFolder = JoinPath(sRuntimePath, "resources");
    if (const EVRInitError eError = LoadSystemResources(sResourcesFolder))
        return eError;
    for (const DriverRecord_t& driver : m_vecDrivers)
        m_statusIcons.LoadResourceIcons(driver.sName, driver.statusIcons);
    LoadSafeModeWhitelist(sResourcesFolder);
    return VRInitError_None;
}

void CDriverManager::ApplySettings() {
    // The process's own settings cannot exist yet: they need the list of drivers.
    CSettingsManager settings;
    settings.Init(GetSettingsDrivers());
    for (DriverRecord_t& driver : m_vecDrivers) {
        const std::string sSection = GetDriverSettingsSection(driver.sName);
        driver.bEnabled = settings.GetBool(sSection.c_str(), "enable");
        driver.bEnabledByDefault = settings.GetDefaultBool(sSection, "enable");
        driver.bBlockedBySafeMode = settings.GetBool(sSection.c_str(), k_pchBlockedKey);
        driver.nLoadPriority = settings.GetInt32(sSection.c_str(), "loadPriority");
    }
    std::ranges::sort(m_vecDrivers, CompareDriverLoadOrder);
    ChooseForcedDriver(settings.GetStringValue("lumetra", "forcedDriver"));
}

void CDriverManager::ChooseForcedDriver(std::string sFromSettings) {
    m_sForcedDriver = GetEnvironmentVariableAsString(k_pchForceTestDriverVariable);
    if (m_sForcedDriver.empty())
        m_sForcedDriver = std::move(sFromSettings);
    if (m_sForcedDriver.empty() && IsQuarnStreamingActive())
        m_sForcedDriver = k_pchStreamingDriverName;

    const int32_t nDriver = FindDriver(m_sForcedDriver);
    if (m_sForcedDriver.empty() || IsEnabled(nDriver))
        return;
    LogInfo("Ignoring user setting \"forcedDriver\": \"%s\" because %s\n", m_sForcedDriver.c_str(),
            nDriver == k_nDriverNone ? "driver not found (check pathledger)"
                                     : "driver is disabled in settings");
    m_sForcedDriver.clear();
}

EVRInitError CDriverManager::LoadSystemResources(const std::string& sResourcesFolder) {
    const std::string sPath = JoinPath(sResourcesFolder, "system.vrresources");
    Json::Value resources;
    const EJsonResult eResult = Json_ReadFile(sPath, resources);
    if (eResult == JsonResult_FileMissing) {
        LogInfo("Failed to find system resource manifest %s.\n", sPath.c_str());
        return VRInitError_Init_FileNotFound;
    }
    if (eResult != JsonResult_Ok) {
        LogInfo("Parse error in system resource manifest %s.\n", sPath.c_str());
        return VRInitError_Init_InstallationCorrupt;
    }
    if (!JsonHasMember(resources, "statusicons")) {
        LogInfo("Missing expected \"statusicons\" from system resource manifest %s.\n",
                sPath.c_str());
        return VRInitError_Init_InstallationCorrupt;
    }
    m_statusIcons.LoadResourceIcons("system", JsonMember(resources, "statusicons"));
    return VRInitError_None;
}

void CDriverManager::LoadSafeModeWhitelist(const std::string& sResourcesFolder) {
    Json::Value whitelist;
    std::string sError = "The file cannot be read";
    if (Json_ReadFile(JoinPath(sResourcesFolder, "safe_mode_driver_whitelist.json"), whitelist,
                      &sError) == JsonResult_Ok)
        sError = "Did not find any drivers!";

    const std::vector<std::string> names = JsonAsStrings(JsonMember(whitelist, "drivers"));
    if (names.empty()) {
        LogInfo("Unable to load safe_mode_driver_whitelist.json: %s.  Nothing will be loaded in "
                "safe mode.\n",
                sError.c_str());
    }
    m_safeModeWhitelist.insert(names.begin(), names.end());
    m_safeModeWhitelist.insert(k_pchFallbackDriverName);
}

EVRInitError CDriverManager::LoadDriver(uint32_t unDriver, EDriverProviderKind eKind,
                                        IVRDriverContext* pContext) {
    if (unDriver >= m_vecDrivers.size())
        return VRInitError_Driver_Unknown;
    if (!pContext)
        return VRInitError_Driver_Failed;

    DriverRecord_t& driver = m_vecDrivers[unDriver];
    const bool bHadPlugin = driver.pPluginProvider != nullptr;
    const EVRInitError eError = driver.Load(eKind, *pContext, m_pProperties);
    if (driver.pPluginProvider && !bHadPlugin)
        AddPluginRecord(unDriver);
    return eError;
}

void CDriverManager::CleanupDrivers() {
    ResetDevices();
    for (auto it = m_vecDrivers.rbegin(); it != m_vecDrivers.rend(); ++it)
        it->Unload();
    m_vecDrivers.clear();
    m_bDisplayRedirectPresent = false;
}

uint32_t CDriverManager::GetDriverName(uint32_t unDriver, char* pchBuffer, uint32_t unBufferSize) {
    const uint32_t unSize = CopyStringToBuffer(GetDriverName(unDriver), pchBuffer, unBufferSize);
    return GetDriverRecord(unDriver) ? unSize : 0;
}

DriverHandle_t CDriverManager::GetDriverHandle(const char* pchName) {
    const int32_t nDriver = FindDriver(EmptyIfNull(pchName));
    return nDriver == k_nDriverNone ? k_ulInvalidPropertyContainer
                                    : MakeContainerHandle(ContainerKind_Driver, nDriver);
}

bool CDriverManager::IsEnabled(uint32_t unDriver) {
    return GetDriver(unDriver).bEnabled;
}

int32_t CDriverManager::FindDriver(std::string_view svName) const {
    const auto it = std::ranges::find_if(m_vecDrivers, [&](const DriverRecord_t& driver) {
        return StringEqualsIgnoreCase(driver.sName, svName);
    });
    return it == m_vecDrivers.end() ? k_nDriverNone
                                    : static_cast<int32_t>(it - m_vecDrivers.begin());
}

const DriverRecord_t& CDriverManager::GetDriver(uint32_t unDriver) const {
    static const DriverRecord_t s_none;
    return unDriver < m_vecDrivers.size() ? m_vecDrivers[unDriver] : s_none;
}

const DriverRecord_t* CDriverManager::GetDriverRecord(uint32_t unDriver) const {
    return unDriver < m_vecDrivers.size() ? &m_vecDrivers[unDriver] : nullptr;
}

const std::string& CDriverManager::GetDriverInstallPath(uint32_t unDriver) const {
    return GetDriver(unDriver).sDirectory;
}

CServerTrackedDeviceProvider* CDriverManager::GetServerProvider(uint32_t unDriver) const {
    return GetDriver(unDriver).pServerProvider.get();
}

CCompositorPluginProvider* CDriverManager::GetCompositorPluginProvider(uint32_t unDriver) const {
    return GetDriver(unDriver).pPluginProvider.get();
}

bool CDriverManager::IsDriverAvailable(uint32_t unDriver) const {
    return GetDriverRecord(unDriver) && !GetDriver(unDriver).bResourceOnly;
}

bool CDriverManager::IsDriverAlwaysActivate(uint32_t unDriver) const {
    return GetDriver(unDriver).bAlwaysActivate;
}

bool CDriverManager::IsDriverEnabledByDefault(uint32_t unDriver) const {
    return GetDriver(unDriver).bEnabledByDefault;
}

bool CDriverManager::IsDriverBlockedBySafeMode(uint32_t unDriver) const {
    return GetDriver(unDriver).bBlockedBySafeMode;
}

int32_t CDriverManager::GetDriverLoadPriority(uint32_t unDriver) const {
    return GetDriver(unDriver).nLoadPriority;
}

bool CDriverManager::IsOnSafeModeWhitelist(uint32_t unDriver) const {
    return GetDriverRecord(unDriver) && m_safeModeWhitelist.contains(GetDriverName(unDriver));
}

bool CDriverManager::ShowEnableInSettings(uint32_t unDriver) const {
    return GetDriverRecord(unDriver) &&
           GetDriver(unDriver).bShowEnableInSettings.value_or(!IsOnSafeModeWhitelist(unDriver));
}

bool CDriverManager::IsDriverHmdPresent(uint32_t unDriver) const {
    const DriverRecord_t& driver = GetDriver(unDriver);
    if (IsQuarnStreamingActive() && driver.sName == k_pchStreamingDriverName)
        return true;
    return std::ranges::any_of(driver.hmdPresence, [](const UsbPresence_t& entry) {
        return entry.usVendorId == 0 || IsUsbDevicePresent(entry.usVendorId, entry.usProductId);
    });
}

bool CDriverManager::AnyEnabledDriverActivatesOthers() const {
    return std::ranges::any_of(m_vecDrivers, [](const DriverRecord_t& driver) {
        return driver.bEnabled && driver.bActivateOtherDriversWhenEnabled;
    });
}

bool CDriverManager::AnyDriverBlockedBySafeMode() const {
    return std::ranges::any_of(m_vecDrivers, &DriverRecord_t::bBlockedBySafeMode);
}

void CDriverManager::BlockDriversForSafeMode(IVRSettings* pSettings) {
    for (DriverRecord_t& driver : m_vecDrivers) {
        if (driver.bResourceOnly || !driver.bEnabled || driver.bBlockedBySafeMode ||
            m_safeModeWhitelist.contains(driver.sName))
            continue;
        driver.bBlockedBySafeMode = true;
        pSettings->SetBool(GetDriverSettingsSection(driver.sName).c_str(), k_pchBlockedKey, true);
    }
}

std::vector<SettingsDriver_t> CDriverManager::GetSettingsDrivers() const {
    std::vector<SettingsDriver_t> drivers;
    for (const DriverRecord_t& driver : m_vecDrivers)
        drivers.push_back({driver.sName, driver.sDirectory});
    return drivers;
}
