#include "vrcommon/drivers/adapters/legacyproperties.h"

#include "vrcore/strings.h"

#include <functional>

using namespace vr;

namespace {

constexpr ETrackedDeviceProperty k_stringProperties[] = {
    Prop_ModelNumber_String,
    Prop_RenderModelName_String,
    Prop_ManufacturerName_String,
    Prop_TrackingFirmwareVersion_String,
    Prop_HardwareRevision_String,
    Prop_AllWirelessDongleDescriptions_String,
    Prop_ConnectedWirelessDongle_String,
    Prop_Firmware_ManualUpdateURL_String,
    Prop_Firmware_ProgrammingTarget_String,
    Prop_DriverVersion_String,
    Prop_DisplayMCImageLeft_String,
    Prop_DisplayMCImageRight_String,
    Prop_DisplayGCImage_String,
    Prop_CameraFirmwareDescription_String,
    Prop_AttachedDeviceId_String,
    Prop_ModeLabel_String,
    Prop_IconPathName_String,
    Prop_NamedIconPathDeviceOff_String,
    Prop_NamedIconPathDeviceSearching_String,
    Prop_NamedIconPathDeviceSearchingAlert_String,
    Prop_NamedIconPathDeviceReady_String,
    Prop_NamedIconPathDeviceReadyAlert_String,
    Prop_NamedIconPathDeviceNotReady_String,
    Prop_NamedIconPathDeviceStandby_String,
    Prop_NamedIconPathDeviceStandbyAlert_String,
    Prop_NamedIconPathDeviceAlertLow_String,
};

constexpr ETrackedDeviceProperty k_boolProperties[] = {
    Prop_WillDriftInYaw_Bool,
    Prop_DeviceIsWireless_Bool,
    Prop_DeviceIsCharging_Bool,
    Prop_Firmware_UpdateAvailable_Bool,
    Prop_Firmware_ManualUpdate_Bool,
    Prop_BlockServerShutdown_Bool,
    Prop_CanUnifyCoordinateSystemWithHmd_Bool,
    Prop_ContainsProximitySensor_Bool,
    Prop_DeviceProvidesBatteryStatus_Bool,
    Prop_DeviceCanPowerOff_Bool,
    Prop_HasCamera_Bool,
    Prop_NumCameras_Int32, // A bool in those days.
    Prop_Firmware_ForceUpdateRequired_Bool,
    Prop_ReportsTimeSinceVSync_Bool,
    Prop_IsOnDesktop_Bool,
    Prop_DisplaySuppressed_Bool,
};

constexpr ETrackedDeviceProperty k_floatProperties[] = {
    Prop_DeviceBatteryPercentage_Float,
    Prop_SecondsFromVsyncToPhotons_Float,
    Prop_DisplayFrequency_Float,
    Prop_UserIpdMeters_Float,
    Prop_DisplayMCOffset_Float,
    Prop_DisplayMCScale_Float,
    Prop_DisplayGCBlackClamp_Float,
    Prop_DisplayGCOffset_Float,
    Prop_DisplayGCScale_Float,
    Prop_DisplayGCPrescale_Float,
    Prop_LensCenterLeftU_Float,
    Prop_LensCenterLeftV_Float,
    Prop_LensCenterRightU_Float,
    Prop_LensCenterRightV_Float,
    Prop_UserHeadToEyeDepthMeters_Float,
    Prop_ScreenshotHorizontalFieldOfViewDegrees_Float,
    Prop_ScreenshotVerticalFieldOfViewDegrees_Float,
    Prop_FieldOfViewLeftDegrees_Float,
    Prop_FieldOfViewRightDegrees_Float,
    Prop_FieldOfViewTopDegrees_Float,
    Prop_FieldOfViewBottomDegrees_Float,
    Prop_TrackingRangeMinimumMeters_Float,
    Prop_TrackingRangeMaximumMeters_Float,
};

constexpr ETrackedDeviceProperty k_matrixProperties[] = {
    Prop_StatusDisplayTransform_Matrix34,
    Prop_CameraToHeadTransform_Matrix34,
};

constexpr ETrackedDeviceProperty k_uint64Properties[] = {
    Prop_HardwareRevision_Uint64,
    Prop_FirmwareVersion_Uint64,
    Prop_FPGAVersion_Uint64,
    Prop_VRCVersion_Uint64,
    Prop_RadioVersion_Uint64,
    Prop_DongleVersion_Uint64,
    Prop_CurrentUniverseId_Uint64,
    Prop_PreviousUniverseId_Uint64_deprecated,
    Prop_DisplayFirmwareVersion_Uint64,
    Prop_CameraFirmwareVersion_Uint64,
    Prop_DisplayFPGAVersion_Uint64,
    Prop_DisplayBootloaderVersion_Uint64,
    Prop_DisplayHardwareVersion_Uint64,
    Prop_AudioFirmwareVersion_Uint64,
    Prop_SupportedButtons_Uint64,
};

constexpr ETrackedDeviceProperty k_int32Properties[] = {
    Prop_DisplayMCType_Int32,
    Prop_EdidVendorID_Int32,
    Prop_EdidProductID_Int32,
    Prop_DisplayGCType_Int32,
    Prop_CameraCompatibilityMode_Int32,
    Prop_Axis0Type_Int32,
    Prop_Axis1Type_Int32,
    Prop_Axis2Type_Int32,
    Prop_Axis3Type_Int32,
    Prop_Axis4Type_Int32,
    Prop_ControllerRoleHint_Int32,
};

} // namespace

void CopyLegacyProperties(ITrackedDeviceServerDriver_004& device,
                          const CPropertyAccessor& properties, TrackedDeviceIndex_t unDevice) {
    const PropertyContainerHandle_t ulDevice =
        properties.TrackedDeviceToPropertyContainer(unDevice);
    const auto Copy = [&](std::span<const ETrackedDeviceProperty> ids, auto getter) {
        for (const ETrackedDeviceProperty eProperty : ids) {
            ETrackedPropertyError eError = TrackedProp_Success;
            const auto value = std::invoke(getter, device, eProperty, &eError);
            if (eError != TrackedProp_Success)
                properties.SetError(ulDevice, eProperty, eError);
            else if constexpr (std::is_same_v<decltype(value), const std::string>)
                properties.SetString(ulDevice, eProperty, value);
            else
                properties.Set(ulDevice, eProperty, value);
        }
    };

    using Device = ITrackedDeviceServerDriver_004;
    Copy(k_stringProperties, ReadLegacyString);
    Copy(k_boolProperties, &Device::GetBoolProperty);
    Copy(k_floatProperties, &Device::GetFloatProperty);
    Copy(k_matrixProperties, &Device::GetMatrix34Property);
    Copy(k_uint64Properties, &Device::GetUint64Property);
    Copy(k_int32Properties, &Device::GetInt32Property);
}

std::string ReadLegacyString(ITrackedDeviceServerDriver_004& device,
                             ETrackedDeviceProperty eProperty, ETrackedPropertyError* peError) {
    constexpr uint32_t k_unLongestText = 32768;
    std::vector<char> buffer(k_unLongestText);
    device.GetStringProperty(eProperty, buffer.data(), k_unLongestText, peError);
    return std::string(StringFromBuffer(buffer));
}
