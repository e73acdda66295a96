#include "trackhub/input/devices/controllertypes.h"

#include "tandril/containerhandles.h"
#include "trackhub/webinterface/webcommon.h"
#include "vrcommon/input/inputprofile.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <utility>

using namespace vr;

struct CControllerTypes::BuiltInProfile_t {
    enum EKind { Headset, Controller, Tracker };

    const char* pchPath;
    EKind eKind;
    const char* pchRequiredDriver = nullptr;
};

namespace {

void WarnOfIgnoredKey(const char* pchIgnored, const char* pchOther) {
    LogWithLevel(LogLevel_Warning,
                 "[Controller Setup] Warning: Cannot use '%s' and '%s' in the same input profile. "
                 "'%s' will be ignored.\n",
                 pchIgnored, pchOther, pchIgnored);
}

void ReadSubstituteTypes(ControllerTypeInfo_t& type) {
    constexpr char k_pchFallback[] = "fallback_controller_type";
    constexpr char k_pchCompatibility[] = "compatibility_mode_controller_type";

    std::string& sFallback = type.sFallbackControllerType;
    std::string& sCompatibility = type.sCompatibilityModeControllerType;
    sFallback = JsonGetString(type.inputProfile, k_pchFallback);
    sCompatibility = JsonGetString(type.inputProfile, k_pchCompatibility);
    if (!sFallback.empty() && !sCompatibility.empty()) {
        WarnOfIgnoredKey(k_pchFallback, k_pchCompatibility);
        sFallback.clear();
    }
    if (!JsonHasMember(type.inputProfile, "remapping"))
        return;
    if (!sFallback.empty())
        WarnOfIgnoredKey(k_pchFallback, "remapping");
    if (!sCompatibility.empty())
        WarnOfIgnoredKey(k_pchCompatibility, "remapping");
}

void ResolveDefaultBindings(ControllerTypeInfo_t& type) {
    if (!JsonMember(type.inputProfile, "default_bindings").isArray())
        return;
    const std::string sFolder = StripFilename(JsonGetString(type.inputProfile, "json_file_path"));
    for (Json::Value& entry : type.inputProfile["default_bindings"]) {
        const std::string sAppKey = JsonGetString(entry, "app_key");
        const std::string sLocation = JsonGetString(entry, "binding_url");
        if (sAppKey.empty() || sLocation.empty())
            continue;
        const std::string sUrl = MakeAbsoluteUrl(sLocation, sFolder);
        entry["binding_url"] = sUrl;
        type.defaultBindings.emplace(StringToLower(sAppKey), sUrl);
    }
}

void ResolveImages(Json::Value& profile) {
    for (const char* pchSide : {"input_bindingui_left", "input_bindingui_right"}) {
        const Json::Value& side = JsonMember(profile, pchSide);
        if (JsonHasMember(side, "image"))
            profile[pchSide]["uri"] = GetResourceUri(JsonGetString(side, "image"));
    }
}

} // namespace

const RemappingLayout_t*
ControllerTypeInfo_t::FindRemappingFrom(std::string_view svControllerType) const {
    const auto it = std::ranges::find(remappingLayouts, svControllerType,
                                      &RemappingLayout_t::sFromControllerType);
    return it == remappingLayouts.end() ? nullptr : &*it;
}

std::vector<std::string>
ControllerTypeInfo_t::GetDefaultBindingUrls(const std::string& sAppKey) const {
    std::vector<std::string> urls;
    for (auto [it, end] = defaultBindings.equal_range(sAppKey); it != end; ++it)
        urls.push_back(it->second);
    return urls;
}

void CControllerTypes::CreateBuiltInTypes() {
    using enum BuiltInProfile_t::EKind;
    static constexpr BuiltInProfile_t k_profiles[] = {
        {"{htc}/input/vive_profile.json", Headset},
        {"{oculus}/input/rift_profile.json", Headset},
        {"{onyxahmd}/input/onyxahmd_profile.json", Headset},
        {"{holographic}/input/mixedreality_hmd_profile.json", Headset, "holographic"},
        {"{htc}/input/vive_controller_profile.json", Controller},
        {"{oculus}/input/touch_profile.json", Controller},
        {"{onyxacontroller}/input/onyxa_controller_profile.json", Controller},
        {"{htc}/input/vive_tracker_profile.json", Tracker},
        {"input/default_pico_controller_profile.json", Controller},
        {"{holographic}/input/mixedreality_controller_profile.json", Controller, "holographic"},
        {"{holographic}/input/mixedreality_hpcontroller_profile.json", Controller, "holographic"},
        {"input/khr_simple_controller.json", Controller},
        {"input/khr_generic_controller.json", Controller},
        {"input/hand_interaction_ext.json", Controller},
        {"{gamepad}/input/gamepad_profile.json", Controller},
    };

    CVRResourcesLatest& resources = m_services.resources;
    m_remappingParser.LoadAutomapTemplates(resources);
    m_remappingParser.LoadGlobalRemappings(resources);
    resources.RegisterDescribedDrivers(
        [&](const char* pchDriver) { return m_services.host.IsDriverPresent(pchDriver); });
    for (const BuiltInProfile_t& builtIn : k_profiles)
        CreateBuiltInType(builtIn);
}

void CControllerTypes::CreateBuiltInType(const BuiltInProfile_t& builtIn) {
    const bool bHeadset = builtIn.eKind == BuiltInProfile_t::Headset;
    if (builtIn.pchRequiredDriver && !m_services.host.IsDriverPresent(builtIn.pchRequiredDriver)) {
        LogWithLevel(LogLevel_Warning,
                     "[Controller Setup] Create%sControllerTypeFromPathIfDriverPresent failed. Not "
                     "creating controller type '%s' because driver '%s' isn't present.\n",
                     bHeadset ? "HMD" : "", builtIn.pchPath, builtIn.pchRequiredDriver);
    } else if (bHeadset) {
        CreateHMDControllerTypeFromPath(builtIn.pchPath);
    } else {
        CreateControllerTypeFromPath(builtIn.pchPath, builtIn.eKind == BuiltInProfile_t::Tracker);
    }
}

void CControllerTypes::CreateControllerTypeFromPath(const std::string& sPath, bool bAllowNested) {
    Json::Value profile;
    std::string sError;
    if (LoadInputProfileFromPath(profile, sPath, &sError))
        return CreateOrUpdateControllerType(profile, bAllowNested);
    LogWithLevel(LogLevel_Error,
                 "[Controller Setup] CreateControllerTypeFromPath failed. Unable to load default "
                 "input profile %s: %s",
                 sPath.c_str(), sError.c_str());
}

void CControllerTypes::CreateHMDControllerTypeFromPath(const std::string& sPath) {
    Json::Value profile;
    std::string sError;
    if (!LoadHmdInputProfileFromPath(profile, sPath, &sError)) {
        return LogWithLevel(LogLevel_Error,
                            "[Controller Setup] CreateHMDControllerTypeFromPath failed. Unable to "
                            "load default input profile %s: %s",
                            sPath.c_str(), sError.c_str());
    }
    // A real headset knows its own controls better.
    profile["is_stub"] = true;
    CreateOrUpdateControllerType(profile, false);
}

void CControllerTypes::CreateOrUpdateControllerType(const Json::Value& profile, bool bAllowNested) {
    const std::string sType = StringToLower(JsonGetString(profile, "controller_type"));
    if (sType.empty()) {
        return LogWithLevel(LogLevel_Error,
                            "[Controller Setup] CreateOrUpdateControllerType failed. Input profile "
                            "somehow got through OnDeviceActivated with no controller type\n%s",
                            Json_ToStyledString(profile).c_str());
    }

    if (const ControllerTypePtr pExisting = Find(sType); !pExisting || pExisting->bIsStub) {
        ControllerTypeInfo_t type{.sControllerType = sType, .inputProfile = profile};
        type.eClass = ETrackedDeviceClassFromString(JsonGetString(profile, "device_class"));
        type.sLegacyBindingUri = JsonGetString(profile, "legacy_binding_uri");
        type.bIsStub = JsonGetBool(profile, "is_stub");
        type.bHasSimulationSettings = JsonMember(profile, "simulation_settings").isObject();
        ReadSubstituteTypes(type);
        PublishProfile(type);
        ResolveDefaultBindings(type);
        ResolveImages(type.inputProfile);
        if (JsonHasMember(profile, "remapping"))
            ParseRemapping(type);
        if (type.bRemappingPending && m_bDriversLoaded) {
            LogWithLevel(LogLevel_Warning,
                         "[Remapping] Parsing remapping did not finish for controller type: %s.\n",
                         sType.c_str());
        }
        Store(std::move(type));
        m_bRecountDevices = m_bReloadAllBindings = true;

        // A placeholder is replaced each time, so one that lists itself would never end.
        if (!pExisting || !JsonGetBool(profile, "is_stub"))
            CreateNestedTypes(profile, bAllowNested);
    }
    m_devices.UpdateInputSourceHandles(profile);
}

void CControllerTypes::CreateNestedTypes(const Json::Value& profile, bool bAllowNested) {
    if (!JsonHasMember(profile, "tracker_types"))
        return;
    if (!bAllowNested) {
        return LogWithLevel(LogLevel_Warning,
                            "[Input] Not loading nested input profiles in tracker_types for: %s.",
                            JsonGetString(profile, "controller_type").c_str());
    }
    for (const Json::Value& path : JsonGetObject(profile, "tracker_types")) {
        if (path.isString())
            CreateControllerTypeFromPath(path.asString(), true);
    }
}

void CControllerTypes::PublishProfile(ControllerTypeInfo_t& type) const {
    const CPathAccessor& paths = m_services.paths;
    const std::string sRoot = "/controller_type/" + type.sControllerType;
    paths.Notifying().SetString(k_ulRootPathContainer, sRoot + "/input_profile",
                                Json_ToStyledString(type.inputProfile));
    type.ulBindingErrorPath = paths.ToHandle(sRoot + "/binding_error");
    type.ulBindingUrlPath = paths.ToHandle(sRoot + "/binding_url");
    type.ulBindingNamePath = paths.ToHandle(sRoot + "/binding_name");
    paths.SetString(k_ulRootPathContainer, type.ulBindingNamePath, type.sControllerType);
}

void CControllerTypes::ParseRemapping(ControllerTypeInfo_t& type) const {
    const char* pchType = type.sControllerType.c_str();
    LogInfo("[Remapping] Setting up device remapping for controller type: %s.\n", pchType);
    const auto FindProfile = [&](const std::string& sType) {
        return sType == type.sControllerType ? type.inputProfile
                                             : GetInputProfileForControllerType(sType);
    };
    type.bRemappingPending =
        !m_remappingParser.ParseRemappingData(type, FindProfile, m_bDriversLoaded);
    if (!type.bRemappingPending)
        LogInfo("[Remapping] Parsing remapping data succeeded for controller type: %s.\n", pchType);
}

void CControllerTypes::SetUpDeviceRemapping() {
    m_bDriversLoaded = true;
    for (const ControllerTypePtr& pType : GetAll()) {
        if (!pType->bRemappingPending)
            continue;
        ControllerTypeInfo_t type = *pType;
        ParseRemapping(type);
        if (type.bRemappingPending) {
            LogWithLevel(LogLevel_Error,
                         "[Remapping] Parsing remapping data failed for controller type: %s.\n",
                         type.sControllerType.c_str());
        }
        m_bReloadAllBindings |= type.unActiveDeviceCount > 0;
        Store(std::move(type));
    }
}

void CControllerTypes::Store(ControllerTypeInfo_t type) {
    const auto pType = std::make_shared<const ControllerTypeInfo_t>(std::move(type));
    const std::scoped_lock lock(m_mutex);
    m_types[pType->sControllerType] = pType;
}

bool CControllerTypes::TakeChanges() {
    if (std::exchange(m_bRecountDevices, false)) {
        std::map<std::string, uint32_t> counts;
        m_devices.ForEachDevice(
            [&](const InputDeviceInfo_t& device) { ++counts[device.sControllerType]; });
        for (const ControllerTypePtr& pType : GetAll()) {
            const uint32_t unCount = counts[pType->sControllerType];
            if (unCount == pType->unActiveDeviceCount)
                continue;
            m_bReloadAllBindings |= pType->unActiveDeviceCount == 0;
            ControllerTypeInfo_t counted = *pType;
            counted.unActiveDeviceCount = unCount;
            Store(std::move(counted));
        }
    }
    return std::exchange(m_bReloadAllBindings, false);
}

ControllerTypePtr CControllerTypes::Find(std::string_view svControllerType) const {
    const std::scoped_lock lock(m_mutex);
    const auto it = m_types.find(StringToLower(svControllerType));
    return it == m_types.end() ? nullptr : it->second;
}

std::vector<ControllerTypePtr> CControllerTypes::GetAll() const {
    const std::scoped_lock lock(m_mutex);
    std::vector<ControllerTypePtr> types;
    for (const auto& [sName, pType] : m_types)
        types.push_back(pType);
    return types;
}

Json::Value
CControllerTypes::GetInputProfileForControllerType(std::string_view svControllerType) const {
    const ControllerTypePtr pType = Find(svControllerType);
    return pType ? pType->inputProfile : Json::Value();
}
