/*
 * Builds the JSON description of the input devices that the web pages show. GetInputDevicesJson
 * walks the devices, lets DescribeDevice turn each one into an object, and adds the input profile
 * of its controller type when that type is known. DescribeDevice reads the device record, its
 * properties and the host's connection state, and leaves paths, tracker settings and components to
 * helpers that fill in their own part. Keys that don't apply to a device are left out, so a reader
 * must allow for their absence.
 */
#include "trackhub/input/web/devicereport.h"

#include "tandril/containerhandles.h"
#include "trackhub/input/devices/controllertypes.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

/// Where bindings would find a device that has no path at the moment.
std::string GetExpectedRootPath(const InputDeviceInfo_t& device, const std::string& sOwnPath) {
    // The order decides when several tests fit: a headset is "/user/head" whatever its role hint,
    // and a gamepad goes by its controller type before any role is looked at. A device that fits
    // none of the cases keeps its own path, which may be empty.
    if (device.eClass == TrackedDeviceClass_HMD)
        return "/user/head";
    if (device.sControllerType == "gamepad")
        return "/user/gamepad";
    if (device.eRoleHint == TrackedControllerRole_Treadmill)
        return "/user/treadmill";
    return device.eRoleHint == TrackedControllerRole_Stylus ? "/user/stylus" : sOwnPath;
}

void DescribePaths(Json::Value& report, const CPathAccessor& paths,
                   const InputDeviceInfo_t& device) {
    const std::string sOwnPath =
        paths.ToString(paths.Get<uint64_t>(device.ulContainer, "/device_path"));
    if (!sOwnPath.empty())
        report["device_path"] = sOwnPath;

    // A zero ulDevicePath means that the device holds no path now, so the expected one is reported
    // in its place. A stylus without a path, for example, gets "/user/stylus".
    const std::string sRoot = device.ulDevicePath ? paths.ToString(device.ulDevicePath)
                                                  : GetExpectedRootPath(device, sOwnPath);
    report["root_path"] = sRoot;
    // Only the two hands have an alternative, each being the other's. Any other root gets no
    // root_path_alt.
    if (sRoot == "/user/hand/left")
        report["root_path_alt"] = "/user/hand/right";
    else if (sRoot == "/user/hand/right")
        report["root_path_alt"] = "/user/hand/left";

    const bool bLeft = device.eRoleHint == TrackedControllerRole_LeftHand;
    // The side needs both the controller class and a hand role. A tracker with a left hand role
    // gets no side, and neither does a controller with another role.
    if (device.eClass == TrackedDeviceClass_Controller &&
        (bLeft || device.eRoleHint == TrackedControllerRole_RightHand)) {
        report["side"] = bLeft ? "left" : "right";
    }
}

void DescribeTracker(Json::Value& report, const CSettingsManager& settings,
                     const std::string& sSerial) {
    const std::string sSetting = settings.GetStringValue("trackers", sSerial);
    // The setting under the tracker's serial number must hold exactly two fields, the path and
    // then the type, as in "path,type". With any other count the problem is logged and the report
    // has no tracker_config.
    if (const std::vector<std::string> fields = SplitString(sSetting, ','); fields.size() == 2) {
        report["tracker_config"]["path"] = fields[0];
        report["tracker_config"]["type"] = fields[1];
    } else {
        LogInfo("Invalid tracker bind setting %s for controller serial %s", sSetting.c_str(),
                sSerial.c_str());
    }
}

Json::Value DescribeComponent(const InputComponent_t& component) {
    Json::Value report;
    report["path"] = component.sName;
    report["type"] = EInputValueTypeToString(component.eType);
    report["visibility"] = EInputValueVisibilityToString(component.eVisibility);
    // Scale and units are reported for scalar components only.
    if (component.eType == InputValueType_Scalar) {
        report["scalar_type"] = EVRScalarTypeToString(component.eScalarType);
        report["scalar_units"] = EVRScalarUnitsToString(component.eScalarUnits);
    }
    return report;
}

Json::Value DescribeDevice(const InputServices_t& services, const InputDeviceInfo_t& device) {
    const auto ReadText = [&](ETrackedDeviceProperty eProperty) {
        return services.properties.GetString(device.ulContainer, eProperty);
    };
    Json::Value report;
    report["class"] = ETrackedDeviceClassToString(device.eClass);
    // Written as text, because a script that reads JSON numbers as doubles loses digits above
    // 2^53.
    report["container"] = Uint64ToString(device.ulContainer);
    report["controller_type"] = device.sControllerType;
    const std::string sRoot = ReadText(Prop_ResourceRoot_String);
    // A device that names no resource root is reported with its tracking system's name instead.
    report["resource_root"] = sRoot.empty() ? ReadText(Prop_TrackingSystemName_String) : sRoot;
    report["is_identifiable"] =
        services.properties.Get<bool>(device.ulContainer, Prop_Identifiable_Bool);
    report["is_connected"] =
        services.host.IsDeviceConnected(GetContainerNumber(device.ulContainer));
    DescribePaths(report, services.paths, device);

    if (const std::string sSerial = ReadText(Prop_SerialNumber_String); !sSerial.empty()) {
        report["serial_number"] = sSerial;
        if (device.eClass == TrackedDeviceClass_GenericTracker)
            DescribeTracker(report, services.settings, sSerial);
    }
    // Set to an array before the loop, so a device without components reports an empty list and
    // not null.
    Json::Value& components = report["components"] = Json::arrayValue;
    for (const auto& [ulHandle, component] : device.components)
        components.append(DescribeComponent(component));
    return report;
}

} // namespace

Json::Value GetInputDevicesJson(const InputServices_t& services, CInputDevices& devices,
                                const CControllerTypes& types) {
    Json::Value reports = Json::arrayValue;
    devices.ForEachDevice([&](const InputDeviceInfo_t& device) {
        // The reference points into the array, so the profile added next becomes part of the
        // stored report and not of a copy.
        Json::Value& report = reports.append(DescribeDevice(services, device));
        if (const ControllerTypePtr pType = types.Find(device.sControllerType))
            report["controller_profile"] = pType->inputProfile;
    });
    return reports;
}
