#include "trackhub/input/devices/deviceprofiles.h"

#include "tandril/controllerstate.h"
#include "vrcommon/input/inputprofile.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

struct LegacyController_t {
    const char* pchControllerType;
    EVRControllerAxisType axes[k_unControllerStateAxisCount];
    uint64_t ulButtons; ///< 0 leaves the property alone.
};

constexpr auto k_ePad = k_eControllerAxis_TrackPad;
constexpr auto k_eStick = k_eControllerAxis_Joystick;
constexpr auto k_eTrigger = k_eControllerAxis_Trigger;

constexpr uint64_t k_ulTwoAxisButtons =
    ButtonMask(k_EButton_System) | ButtonMask(k_EButton_ApplicationMenu) |
    ButtonMask(k_EButton_Grip) | ButtonMask(k_EButton_Axis0) | ButtonMask(k_EButton_Axis1);
constexpr uint64_t k_ulThreeAxisButtons = k_ulTwoAxisButtons | ButtonMask(k_EButton_Axis2);

constexpr LegacyController_t k_legacyControllers[] = {
    {"holographic_controller", {k_ePad, k_eTrigger, k_eStick}, 0},
    {"vive_controller", {k_ePad, k_eTrigger}, k_ulTwoAxisButtons},
    {"oculus_touch",
     {k_eStick, k_eTrigger, k_eTrigger},
     k_ulThreeAxisButtons | ButtonMask(k_EButton_A)},
    {"grippet_ev1", {k_ePad, k_eTrigger, k_eTrigger, k_eTrigger, k_eTrigger}, k_ulThreeAxisButtons},
    {"grippet", {k_ePad, k_eTrigger, k_eTrigger}, k_ulThreeAxisButtons},
    {"logitech_stylus",
     {k_ePad, k_eTrigger, k_eTrigger, k_eTrigger},
     k_ulThreeAxisButtons | ButtonMask(k_EButton_A) | ButtonMask(k_EButton_Axis3)},
};

/// The first of these that a source has is the earliest sign of its use.
constexpr const char* k_activityComponents[] = {"/touch", "/click", "/force", "/value", "/x"};

std::vector<ProfileComponent_t> ListComponents(InputDeviceInfo_t& device) {
    const std::scoped_lock lock(device.mutex);
    std::vector<ProfileComponent_t> components;
    for (const auto& [ulHandle, component] : device.components)
        components.push_back({component.eType, component.eVisibility, component.sName});
    return components;
}

InputComponent_t* FindComponentByName(InputDeviceInfo_t& device, const std::string& sName) {
    for (auto& [ulHandle, component] : device.components) {
        if (component.sName == sName)
            return &component;
    }
    return nullptr;
}

} // namespace

void CDeviceProfiles::ApplyDeviceInputProfile(InputDeviceInfo_t& device, bool bForce) {
    const CPropertyAccessor& properties = m_services.properties;
    const PropertyContainerHandle_t ulDevice = device.ulContainer;
    Json::Value profile;
    std::string sError;
    const bool bLoaded =
        LoadInputProfileForDevice(profile, ulDevice, ListComponents(device), &sError);
    if (!bLoaded) {
        LogWithLevel(LogLevel_Error,
                     "[Controller Setup] Failed to load input profile for device: %s\n",
                     sError.c_str());
    }

    const std::string sType = StringToLower(JsonGetString(profile, "controller_type"));
    {
        const std::scoped_lock lock(device.mutex);
        device.eClass =
            ETrackedDeviceClass(properties.Get<int32_t>(ulDevice, Prop_DeviceClass_Int32));
        device.eRoleHint = ETrackedControllerRole(
            properties.Get<int32_t>(ulDevice, Prop_ControllerRoleHint_Int32));
        device.sProfilePath = properties.GetString(ulDevice, Prop_InputProfilePath_String);
        device.sControllerType = sType;
    }
    m_types.RequestRecount();
    if (bLoaded && profile.isNull())
        return; // A tracking reference has no input.

    if (!sType.empty() && (bForce || !properties.Has(ulDevice, Prop_ControllerType_String)))
        properties.SetString(ulDevice, Prop_ControllerType_String, sType);
    if (bForce || !properties.Has(ulDevice, Prop_ControllerHandSelectionPriority_Int32)) {
        properties.Set(ulDevice, Prop_ControllerHandSelectionPriority_Int32,
                       JsonGetInt32(profile, "hand_priority"));
    }
    m_types.CreateOrUpdateControllerType(profile, false);

    const Json::Value& sources = JsonGetObject(profile, "input_source");
    const std::scoped_lock lock(device.mutex);
    for (const std::string& sSource : sources.getMemberNames()) {
        AssignActiveIndicatorForInput(device, sSource,
                                      JsonGetString(sources[sSource], "input_activity_path"),
                                      JsonGetFloat(sources[sSource], "input_activity_threshold"));
    }
}

void CDeviceProfiles::AssignActiveIndicatorForInput(InputDeviceInfo_t& device,
                                                    const std::string& sSource,
                                                    const std::string& sActivityPath,
                                                    float flThreshold) {
    const PathHandle_t ulSource = m_services.paths.ToHandle(sSource);
    if (ulSource == k_ulInvalidPathHandle)
        return;

    InputComponent_t* pIndicator = nullptr;
    if (sActivityPath.empty()) {
        for (const char* pchComponent : k_activityComponents) {
            if (!pIndicator)
                pIndicator = FindComponentByName(device, sSource + pchComponent);
        }
    } else if ((pIndicator = FindComponentByName(device, sActivityPath))) {
        pIndicator->flActivityThreshold = flThreshold;
    } else {
        LogWithLevel(
            LogLevel_Error,
            "[Controller Setup] AssignActiveIndicatorForInput failed. Input %s specified %s "
            "as its input_activity_path, but that component doesn't exist\n",
            sSource.c_str(), sActivityPath.c_str());
    }
    if (pIndicator)
        pIndicator->ulActivitySource = ulSource;
}

void CDeviceProfiles::SetLegacyControllerProperties(InputDeviceInfo_t& device) {
    const std::scoped_lock lock(device.mutex);
    const auto pLegacy = std::ranges::find(k_legacyControllers, device.sControllerType,
                                           &LegacyController_t::pchControllerType);
    if (pLegacy == std::end(k_legacyControllers))
        return;

    const CPropertyAccessor& properties = m_services.properties;
    for (uint32_t unAxis = 0; unAxis < k_unControllerStateAxisCount; ++unAxis) {
        if (pLegacy->axes[unAxis] != k_eControllerAxis_None) {
            properties.Set<int32_t>(device.ulContainer,
                                    ETrackedDeviceProperty(Prop_Axis0Type_Int32 + unAxis),
                                    pLegacy->axes[unAxis]);
        }
    }
    if (pLegacy->ulButtons != 0)
        properties.Set(device.ulContainer, Prop_SupportedButtons_Uint64, pLegacy->ulButtons);
}

bool CDeviceProfiles::IsOutOfDate(InputDeviceInfo_t& device) const {
    const auto Read = [&](ETrackedDeviceProperty eProperty) {
        return m_services.properties.GetString(device.ulContainer, eProperty);
    };
    const std::scoped_lock lock(device.mutex);
    return !StringEqualsIgnoreCase(Read(Prop_ControllerType_String), device.sControllerType) ||
           Read(Prop_InputProfilePath_String) != device.sProfilePath;
}
