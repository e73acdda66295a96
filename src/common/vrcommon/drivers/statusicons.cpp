#include "vrcommon/drivers/statusicons.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

constexpr ETrackedDeviceProperty k_rgIconProperties[] = {
    Prop_NamedIconPathDeviceOff_String,
    Prop_NamedIconPathDeviceSearching_String,
    Prop_NamedIconPathDeviceSearchingAlert_String,
    Prop_NamedIconPathDeviceReady_String,
    Prop_NamedIconPathDeviceReadyAlert_String,
    Prop_NamedIconPathDeviceNotReady_String,
    Prop_NamedIconPathDeviceStandby_String,
    Prop_NamedIconPathDeviceStandbyAlert_String,
    Prop_NamedIconPathDeviceAlertLow_String,
    Prop_NamedIconPathTrackingReferenceDeviceOff_String,
    Prop_NamedIconPathControllerLeftDeviceOff_String,
    Prop_NamedIconPathControllerRightDeviceOff_String,
};

/// Follows values that name another property, and entries that name another as their alias.
std::optional<std::string> ResolveResourceValue(const std::string& sRoot, const Json::Value& icons,
                                                std::string sModel, std::string sProperty) {
    constexpr int k_nMaxHops = 100;
    for (int nHop = 0; nHop < k_nMaxHops; ++nHop) {
        const Json::Value& entry = JsonMember(icons, sModel);
        if (JsonHasMember(entry, sProperty)) {
            std::string sValue = JsonGetString(entry, sProperty);
            if (!sValue.starts_with("Prop_"))
                return sValue;
            sProperty = std::move(sValue);
        } else if (JsonHasMember(entry, "Alias")) {
            sModel = JsonGetString(entry, "Alias");
        } else {
            return std::nullopt;
        }
    }
    LogInfo("Failed to find a suitable resource value for %s:%s in driver:%s. Excessive "
            "iterations. Likely circular resource definition.\n",
            sModel.c_str(), sProperty.c_str(), sRoot.c_str());
    return std::nullopt;
}

/// Devices name their root in any case.
std::string MakeKey(const std::string& sRoot, const std::string& sEntry) {
    return "{" + StringToLower(sRoot) + "}" + sEntry;
}

const char* GetClassEntryName(int32_t nClass) {
    switch (nClass) {
    case TrackedDeviceClass_HMD:
        return "HMD";
    case TrackedDeviceClass_Controller:
        return "Controller";
    case TrackedDeviceClass_GenericTracker:
        return "Tracker";
    case TrackedDeviceClass_TrackingReference:
        return "TrackingReference";
    default:
        return "Default";
    }
}

const char* GetRoleEntryName(int32_t nClass, int32_t nRole) {
    if (nClass != TrackedDeviceClass_Controller)
        return "";
    return nRole == TrackedControllerRole_LeftHand    ? "LeftController"
           : nRole == TrackedControllerRole_RightHand ? "RightController"
                                                      : "";
}

} // namespace

void CStatusIcons::LoadResourceIcons(const std::string& sRoot, const Json::Value& icons) {
    if (!m_pProperties || sRoot.empty())
        return;
    const CPropertyAccessor properties(m_pProperties);
    for (const std::string& sEntry : JsonAsObject(icons).getMemberNames()) {
        if (sEntry.empty() || !icons[sEntry].isObject())
            continue;
        const PropertyContainerHandle_t ulContainer = FindOrCreateContainer(MakeKey(sRoot, sEntry));
        for (const ETrackedDeviceProperty eIcon : k_rgIconProperties) {
            const char* pchName = ETrackedDevicePropertyToString(eIcon);
            if (const auto sValue = ResolveResourceValue(sRoot, icons, sEntry, pchName))
                properties.SetString(ulContainer, eIcon, *sValue);
        }
    }
}

void CStatusIcons::ApplyDefaultDeviceIcons(PropertyContainerHandle_t ulDevice) const {
    const PropertyContainerHandle_t ulDefaults = FindContainerForDevice(ulDevice);
    if (ulDefaults == k_ulInvalidPropertyContainer)
        return;
    const CPropertyAccessor properties(m_pProperties);
    for (const ETrackedDeviceProperty eIcon : k_rgIconProperties) {
        ETrackedPropertyError eError;
        properties.GetString(ulDevice, eIcon, &eError);
        if (eError == TrackedProp_Success)
            continue;
        const std::string sPath = properties.GetString(ulDefaults, eIcon, &eError);
        if (eError == TrackedProp_Success)
            properties.SetString(ulDevice, eIcon, sPath);
    }
}

PropertyContainerHandle_t CStatusIcons::FindResourceContainer(const std::string& sKey) const {
    const auto it = m_containers.find(sKey);
    return it == m_containers.end() ? k_ulInvalidPropertyContainer : it->second;
}

PropertyContainerHandle_t
CStatusIcons::FindDeviceResourceContainer(const std::string& sRoot,
                                          const std::string& sModel) const {
    return FindResourceContainer(MakeKey(sRoot, sModel));
}

PropertyContainerHandle_t CStatusIcons::FindOrCreateContainer(const std::string& sKey) {
    if (const PropertyContainerHandle_t ulContainer = FindResourceContainer(sKey))
        return ulContainer;
    const PropertyContainerHandle_t ulContainer =
        MakeContainerHandle(ContainerKind_ResourceMap, static_cast<uint32_t>(m_containers.size()));
    if (m_pProperties->CreateSharedContainer(ulContainer) != TrackedProp_Success)
        return k_ulInvalidPropertyContainer;
    return m_containers[sKey] = ulContainer;
}

PropertyContainerHandle_t
CStatusIcons::FindContainerForDevice(PropertyContainerHandle_t ulDevice) const {
    const CPropertyAccessor properties(m_pProperties);
    std::string sRoot = properties.GetString(ulDevice, Prop_ResourceRoot_String);
    if (sRoot.empty())
        sRoot = properties.GetString(ulDevice, Prop_TrackingSystemName_String);
    const auto nClass = properties.Get<int32_t>(ulDevice, Prop_DeviceClass_Int32);
    const auto nRole = properties.Get<int32_t>(ulDevice, Prop_ControllerRoleHint_Int32);

    const std::pair<std::string, std::string> candidates[] = {
        {sRoot, properties.GetString(ulDevice, Prop_ModelNumber_String)},
        {sRoot, GetClassEntryName(nClass)},
        {sRoot, GetRoleEntryName(nClass, nRole)},
        {"system", GetClassEntryName(nClass)},
        {"system", "Default"},
    };
    for (const auto& [sCandidateRoot, sEntry] : candidates) {
        if (const auto ulContainer = FindDeviceResourceContainer(sCandidateRoot, sEntry))
            return ulContainer;
    }
    return k_ulInvalidPropertyContainer;
}
