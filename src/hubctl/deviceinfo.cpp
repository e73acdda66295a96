#include "hubctl/deviceinfo.h"

#include "hubctl/connection.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/strings.h"
#include "vrcore/systeminfo.h"

using namespace vr;

namespace {

constexpr uint32_t k_unTextBufferSize = 1024;
constexpr uint32_t k_unPromisedIdSize = 128;
constexpr int k_nMaxSensors = 32;

std::string DeviceClassName(ETrackedDeviceClass eClass) {
    constexpr const char* k_names[] = {"Invalid", "HMD", "Controller", "Tracker",
                                       "Tracking Reference"};
    return static_cast<size_t>(eClass) < std::size(k_names)
               ? k_names[eClass]
               : FormatString("Unknown class (%d)", eClass);
}

std::vector<TrackedDeviceIndex_t> GetConnectedDevices() {
    std::vector<TrackedDeviceIndex_t> devices;
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (VRSystem()->IsTrackedDeviceConnected(unDevice))
            devices.push_back(unDevice);
    }
    return devices;
}

/// The prefix and the property, or nothing when that is empty.
std::string Prefixed(const char* pchPrefix, TrackedDeviceIndex_t unDevice,
                     ETrackedDeviceProperty eProperty, const char* pchSuffix = "") {
    const std::string sValue = GetStringProperty(unDevice, eProperty);
    return sValue.empty() ? sValue : pchPrefix + sValue + pchSuffix;
}

void PrintLineIfSet(const char* pchLabel, TrackedDeviceIndex_t unDevice,
                    ETrackedDeviceProperty eProperty, const char* pchEnd = "\n") {
    fputs(Prefixed(pchLabel, unDevice, eProperty, pchEnd).c_str(), stdout);
}

void PrintDeviceHeader(TrackedDeviceIndex_t unDevice, bool bWithDriverVersion) {
    const std::string sModel =
        GetStringProperty(unDevice, Prop_ModelNumber_String) +
        Prefixed(" by ", unDevice, Prop_ManufacturerName_String) +
        (bWithDriverVersion ? Prefixed(" driver ", unDevice, Prop_DriverVersion_String) : "");
    printf("\nDevice %d - %s.%s - %s - %s - %s\n", unDevice,
           GetStringProperty(unDevice, Prop_TrackingSystemName_String).c_str(),
           GetStringProperty(unDevice, Prop_SerialNumber_String).c_str(), sModel.c_str(),
           DeviceClassName(VRSystem()->GetTrackedDeviceClass(unDevice)).c_str(),
           GetStringProperty(unDevice, Prop_RenderModelName_String).c_str());
}

void PrintEyeToHead(EVREye eEye) {
    const char* pchEye = eEye == Eye_Left ? "Left" : "Right";
    printf("\t\tEye To Head %s\n", pchEye);
    for (const auto& row : VRSystem()->GetEyeToHeadTransform(eEye).m)
        printf("%f %f %f %f\n", row[0], row[1], row[2], row[3]);

    auto* pInternal = GetInterface<ISceneMixerSystemInternal>(ISceneMixerSystemInternal_Version,
                                                              "compositor system");
    if (!pInternal)
        return;
    printf("\t\tEye To Head %s Compositor Residual\n", pchEye);
    for (const auto& row : pInternal->GetEyeRotation(eEye).m)
        printf("%f %f %f\n", row[0], row[1], row[2]);
}

void PrintHeadset(TrackedDeviceIndex_t unDevice) {
    IVRSystem& system = *VRSystem();
    printf("\t\tD3DAdapterIndex:   %d\n", system.GetLegacyAdapterIndex());
    uint32_t unWidth = 0, unHeight = 0;
    system.GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    printf("\t\t RecommendedRenderTargetSize: width=%d, height=%d\n", unWidth, unHeight);
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        float flLeft = 0, flRight = 0, flTop = 0, flBottom = 0;
        system.GetProjectionRaw(eEye, &flLeft, &flRight, &flTop, &flBottom);
        printf("\t\t%s Projection: left=%f, right=%f, top=%f, bottom=%f\n",
               eEye == Eye_Left ? " Left" : "Right", flLeft, flRight, flTop, flBottom);
    }
    const auto number = [&](auto eId) {
        return system.GetFloatTrackedDeviceProperty(unDevice, eId);
    };
    printf("\t\tLens Center: (%f, %f), (%f, %f)\n", number(Prop_LensCenterLeftU_Float),
           number(Prop_LensCenterLeftV_Float), number(Prop_LensCenterRightU_Float),
           number(Prop_LensCenterRightV_Float));
    PrintEyeToHead(Eye_Left);
    PrintEyeToHead(Eye_Right);
    if (const unsigned long long ulUniverse = system.GetUint64TrackedDeviceProperty(
            k_unTrackedDeviceIndex_Hmd, Prop_CurrentUniverseId_Uint64))
        printf("\t\tTracking universe: %llu \n", ulUniverse);
    PrintLineIfSet("\tAttached dongle descriptions: ", unDevice,
                   Prop_AllWirelessDongleDescriptions_String, "\n\n");
}

void PrintTrackingReference(TrackedDeviceIndex_t unDevice) {
    const auto number = [&](auto eId) {
        return VRSystem()->GetFloatTrackedDeviceProperty(unDevice, eId);
    };
    if (const float flTop = number(Prop_FieldOfViewTopDegrees_Float)) {
        printf("\t\tFOV: %g, %g, %g, %g\n", number(Prop_FieldOfViewLeftDegrees_Float), flTop,
               number(Prop_FieldOfViewRightDegrees_Float),
               number(Prop_FieldOfViewBottomDegrees_Float));
    }
    if (const float flMinimum = number(Prop_TrackingRangeMinimumMeters_Float)) {
        printf("\t\tRange: %g to %g meters\n", flMinimum,
               number(Prop_TrackingRangeMaximumMeters_Float));
    }
}

void PrintController(TrackedDeviceIndex_t unDevice) {
    PrintLineIfSet("\t\tAttached to ", unDevice, Prop_AttachedDeviceId_String);
    PrintLineIfSet("\t\tConnected wirelessly via ", unDevice, Prop_ConnectedWirelessDongle_String);
    if (const unsigned long long ulButtons =
            VRSystem()->GetUint64TrackedDeviceProperty(unDevice, Prop_SupportedButtons_Uint64)) {
        printf("\t\tSupported Buttons: 0x%llX\n", ulButtons);
        PrintButtonNames(ulButtons, "\t\t\t");
    } else {
        printf("\t\tNo supported buttons\n");
    }
    for (uint32_t unAxis = 0; unAxis < k_unControllerStateAxisCount; ++unAxis) {
        if (const EVRControllerAxisType eType = GetAxisType(unDevice, unAxis)) {
            printf("\t\tAxis %d is a %s\n", unAxis,
                   VRSystem()->GetControllerAxisTypeNameFromEnum(eType));
        }
    }
}

void PrintDevice(TrackedDeviceIndex_t unDevice) {
    PrintDeviceHeader(unDevice, true);
    if (VRSystem()->GetBoolTrackedDeviceProperty(unDevice, Prop_WillDriftInYaw_Bool))
        printf("\t\tWill drift in yaw\n");
    PrintLineIfSet("\tTracking Firmware Version: ", unDevice, Prop_TrackingFirmwareVersion_String);
    PrintLineIfSet("\tHardware Revision: ", unDevice, Prop_HardwareRevision_String);

    const ETrackedDeviceClass eClass = VRSystem()->GetTrackedDeviceClass(unDevice);
    if (eClass == TrackedDeviceClass_HMD)
        PrintHeadset(unDevice);
    else if (eClass == TrackedDeviceClass_TrackingReference)
        PrintTrackingReference(unDevice);
    else if (eClass == TrackedDeviceClass_Controller || eClass == TrackedDeviceClass_GenericTracker)
        PrintController(unDevice);
}

/// Complains of an id that is longer than promised. False when it did not even fit the buffer.
bool CheckIdSize(uint32_t unSize, const char* pchKind, const char* pchId, const std::string& sOf) {
    if (unSize >= k_unPromisedIdSize) {
        printf("Error: %s %s for %s is %d characters, which breaks the promise in the interface "
               "documentation.\n",
               pchKind, pchId, sOf.c_str(), unSize);
    }
    return unSize < k_unTextBufferSize;
}

bool PrintDisplay(IVRControlPanel& panel, const char* pchDriver, uint32_t unDisplay) {
    char display[k_unTextBufferSize] = "", model[k_unTextBufferSize] = "",
         serial[k_unTextBufferSize] = "";
    if (!CheckIdSize(panel.GetDisplayName(pchDriver, unDisplay, display, sizeof(display)),
                     "Display ID", display, FormatString("%d on driver %s", unDisplay, pchDriver)))
        return false;
    const std::string sOf = FormatString("%s:%s", pchDriver, display);
    if (!CheckIdSize(panel.GetDisplayModelNumber(pchDriver, display, model, sizeof(model)),
                     "Model Number", model, sOf) ||
        !CheckIdSize(panel.GetDisplaySerialNumber(pchDriver, display, serial, sizeof(serial)),
                     "Serial Number", serial, sOf))
        return false;
    printf("\t%s (Serial number %s)\n", model, serial);
    return true;
}

bool DumpDevicesAndDisplays(IVRControlPanel& panel) {
    for (const TrackedDeviceIndex_t unDevice : GetConnectedDevices())
        PrintDevice(unDevice);

    for (uint32_t unDriver = 0; unDriver < panel.GetDriverCount(); ++unDriver) {
        char driver[k_unTextBufferSize] = "";
        if (!CheckIdSize(panel.GetDriverName(unDriver, driver, sizeof(driver)), "Driver ID", driver,
                         std::to_string(unDriver)))
            return false;
        const uint32_t unDisplays = panel.GetDisplayCount(driver);
        printf("Driver %s : %d displays\n", driver, unDisplays);
        for (uint32_t unDisplay = 0; unDisplay < unDisplays; ++unDisplay) {
            if (!PrintDisplay(panel, driver, unDisplay))
                return false;
        }
    }
    return true;
}

/// In the device's space.
struct Sensor_t {
    int nIndex;
    std::string sPosition; ///< Three numbers, in metres.
    std::string sDegrees;
};

std::vector<Sensor_t> GetSensors(TrackedDeviceIndex_t unDevice) {
    const auto toText = [](const HmdVector3d_t& a) {
        return FormatString("%lf %lf %lf", a.v[0], a.v[1], a.v[2]);
    };
    std::vector<Sensor_t> sensors;
    for (int nIndex = 0; nIndex < k_nMaxSensors; ++nIndex) {
        ETrackedPropertyError eError = TrackedProp_Success;
        const HmdMatrix34_t pose = VRSystem()->GetMatrix34TrackedDeviceProperty(
            unDevice, static_cast<ETrackedDeviceProperty>(Prop_VendorSpecific_First + nIndex),
            &eError);
        if (!eError) {
            sensors.push_back({nIndex, toText(Vector_ToDouble(Matrix34_GetTranslation(pose))),
                               toText(MatrixToEuler(pose) * RadiansToDegrees(1.0))});
        }
    }
    return sensors;
}

} // namespace

EVRControllerAxisType GetAxisType(TrackedDeviceIndex_t unDevice, uint32_t unAxis) {
    return static_cast<EVRControllerAxisType>(VRSystem()->GetInt32TrackedDeviceProperty(
        unDevice, static_cast<ETrackedDeviceProperty>(Prop_Axis0Type_Int32 + unAxis)));
}

void PrintButtonNames(uint64_t ulMask, const char* pchIndent) {
    for (int nBit = 0; nBit < 64; ++nBit) {
        if (const auto eButton = static_cast<EVRButtonId>(nBit); ulMask & ButtonMask(eButton))
            printf("%s%s\n", pchIndent, VRSystem()->GetButtonIdNameFromEnum(eButton));
    }
}

Outcome PrintInfo(const Options_t&) {
    auto* pPanel = GetInterface<IVRControlPanel>(IVRControlPanel_Version, "control panel");
    const bool bDumped = pPanel && DumpDevicesAndDisplays(*pPanel);
    if (IVROverlay* pOverlay = VROverlay())
        printf("Dashboard pointer device: %u\n", pOverlay->GetPrimaryDashboardDevice());
    return bDumped ? 0 : 1;
}

Outcome PrintProperty(const Options_t& options) {
    char value[32768] = "";
    ETrackedPropertyError eError = TrackedProp_Success;
    VRSystem()->GetStringTrackedDeviceProperty(
        options.unDevice, static_cast<ETrackedDeviceProperty>(StringToInt32(options.sPropertyId)),
        value, sizeof(value), &eError);
    printf("err: %d property: %s\n", eError, value);
    return eError == TrackedProp_Success ? 0 : 1;
}

Outcome DumpSensors(const Options_t&) {
    for (const TrackedDeviceIndex_t unDevice : GetConnectedDevices()) {
        PrintDeviceHeader(unDevice, false);
        printf("    sensor index, position (head space), rotation xyz (degrees) (head space)\n");
        for (const Sensor_t& sensor : GetSensors(unDevice))
            printf("    %d,  %s, %s\n", sensor.nIndex, sensor.sPosition.c_str(),
                   sensor.sDegrees.c_str());
    }
    return {};
}

Outcome DumpSensorsToMaya(const Options_t& options) {
    if (!VRSystem()->IsTrackedDeviceConnected(options.unDevice)) {
        printf("Device %d is not present\n", static_cast<int>(options.unDevice));
        NoteFailedCommand();
        return {};
    }
    const std::string sModel = GetStringProperty(options.unDevice, Prop_RenderModelName_String);
    printf("\n"
           "//Maya ASCII 2015 scene\n"
           "currentUnit -l centimeter -a degree -t ntsc;\n"
           "fileInfo \"application\" \"maya\";\n"
           "fileInfo \"product\" \"Maya 2015\";\n"
           "fileInfo \"version\" \"2015\";\n"
           "\n");
    for (const Sensor_t& sensor : GetSensors(options.unDevice)) {
        const std::string sNode = FormatString(
            "%s_locator_%d", sModel.empty() ? "unknown" : sModel.c_str(), sensor.nIndex);
        printf("createNode transform -n \"%s\";\n", sNode.c_str());
        printf("\tsetAttr \".t\" -type \"double3\" %s ;\n", sensor.sPosition.c_str());
        printf("\tsetAttr \".r\" -type \"double3\" %s ;\n", sensor.sDegrees.c_str());
        printf("\tsetAttr \".s\" -type \"double3\" %lf %lf %lf ;\n", 0.001, 0.001, 0.01);
        printf("createNode locator -n \"%s_Shape\" -p \"%s\";\n", sNode.c_str(), sNode.c_str());
        printf("\tsetAttr -k off \".v\";\n");
    }
    printf("\n");
    return {};
}

Outcome ShowModels(const Options_t&) {
    auto* pModels = GetInterface<IVRRenderModels>(IVRRenderModels_Version, "render models");
    if (!pModels)
        return 1;
    char name[k_unTextBufferSize];
    for (uint32_t unIndex = 0; pModels->GetRenderModelListName(unIndex, name, sizeof(name));
         ++unIndex)
        printf("%s\n", name);
    return {};
}

void PrintUsbPresence(uint16_t usVendorId, uint16_t usProductId) {
    printf("%04x, %04x -> %s\n", usVendorId, usProductId,
           IsUsbDevicePresent(usVendorId, usProductId) ? "true" : "false");
}
