#include "tethra/driver_tethra/link/trldeviceproperties.h"

#include "vrcore/log.h"

#include <cstring>

namespace {

struct DescriptionText_t {
    ETRLDescriptionField eField;
    TRLDescriptionText_t TRLStaticProps::*pText;
    vr::ETrackedDeviceProperty eProperty;
};

// In the order of the layout; the serial number is the device's, not a property written here.
constexpr DescriptionText_t k_textsBeforeAngle[] = {
    {TRLDescription_TrackingSystemName, &TRLStaticProps::trackingSystemName,
     vr::Prop_TrackingSystemName_String},
    {TRLDescription_ManufacturerName, &TRLStaticProps::manufacturerName,
     vr::Prop_ManufacturerName_String},
    {TRLDescription_ModelNumber, &TRLStaticProps::modelNumber, vr::Prop_ModelNumber_String},
    {TRLDescription_RenderModelName, &TRLStaticProps::renderModelName,
     vr::Prop_RenderModelName_String},
    {TRLDescription_ResourceRoot, &TRLStaticProps::resourceRoot, vr::Prop_ResourceRoot_String},
    {TRLDescription_InputProfilePath, &TRLStaticProps::inputProfilePath,
     vr::Prop_InputProfilePath_String},
};
constexpr DescriptionText_t k_textsAfterAngle[] = {
    {TRLDescription_ControllerType, &TRLStaticProps::controllerType,
     vr::Prop_ControllerType_String},
    {TRLDescription_DeviceType, &TRLStaticProps::deviceType, vr::Prop_RegisteredDeviceType_String},
};

constexpr vr::ETrackedDeviceProperty k_statusBooleans[] = {
    vr::Prop_DeviceProvidesBatteryStatus_Bool,
    vr::Prop_DeviceIsWireless_Bool,
    vr::Prop_DeviceIsCharging_Bool,
    vr::Prop_DeviceCanPowerOff_Bool,
    k_eTRLPowerFlagProperty,
};

void WriteOne(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
              vr::ETrackedDeviceProperty eProperty, const void* pValue, uint32_t unSize,
              vr::PropertyTypeTag unTag) {
    vr::PropertyWrite_t write{};
    write.eProperty = eProperty;
    write.eWriteType = vr::PropertyWrite_Set;
    write.pBuffer = pValue;
    write.unBufferSize = unSize;
    write.unTag = unTag;
    properties.WritePropertyBatch(ulContainer, &write, 1); // errors are ignored
}

void WriteTexts(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                const TRLStaticProps& description, std::span<const DescriptionText_t> texts) {
    for (const DescriptionText_t& text : texts)
        TRLWriteStringProperty(properties, ulContainer, description.unPresenceMask,
                               (description.*text.pText).data(), text.eProperty, text.eField);
}

bool HasBit(uint32_t unMask, uint32_t unBit) {
    return unBit < 32 && ((unMask >> unBit) & 1);
}

/// Writes a value of a fixed size when the presence mask has its field.
template <typename Value>
void WriteFixedSize(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                    uint32_t unMask, Value value, vr::ETrackedDeviceProperty eProperty,
                    uint32_t unBit, vr::PropertyTypeTag unTag) {
    if (HasBit(unMask, unBit))
        WriteOne(properties, ulContainer, eProperty, &value, sizeof(value), unTag);
}

} // namespace

void TRLWriteBoolProperty(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                          uint32_t unMask, bool bValue, vr::ETrackedDeviceProperty eProperty,
                          uint32_t unBit) {
    WriteFixedSize(properties, ulContainer, unMask, bValue, eProperty, unBit,
                   vr::k_unBoolPropertyTag);
}

void TRLWriteFloatProperty(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                           uint32_t unMask, float flValue, vr::ETrackedDeviceProperty eProperty,
                           uint32_t unBit) {
    WriteFixedSize(properties, ulContainer, unMask, flValue, eProperty, unBit,
                   vr::k_unFloatPropertyTag);
}

void TRLWriteStringProperty(vr::IVRProperties& properties,
                            vr::PropertyContainerHandle_t ulContainer, uint32_t unMask,
                            const char* pchValue, vr::ETrackedDeviceProperty eProperty,
                            uint32_t unBit) {
    if (HasBit(unMask, unBit))
        WriteOne(properties, ulContainer, eProperty, pchValue,
                 static_cast<uint32_t>(std::strlen(pchValue) + 1), vr::k_unStringPropertyTag);
}

void TRLApplyDeviceDescription(vr::IVRProperties& properties,
                               vr::PropertyContainerHandle_t ulContainer,
                               const TRLStaticProps& description) {
    if (ulContainer == vr::k_ulInvalidPropertyContainer)
        return;
    if (std::strcmp(description.deviceType.data(), "generic") != 0) {
        WriteTexts(properties, ulContainer, description, k_textsBeforeAngle);
        TRLWriteFloatProperty(properties, ulContainer, description.unPresenceMask,
                              description.flLaserMouseHmdAngleDegrees,
                              k_eTRLLaserMouseAngleProperty,
                              TRLDescription_LaserMouseHmdAngleDegrees);
        WriteTexts(properties, ulContainer, description, k_textsAfterAngle);
    }
    LogInfo("SerialNumber %s\n", description.serialNumber.data());
    LogInfo("TrackingSystemName %s\n", description.trackingSystemName.data());
    LogInfo("ManufacturerName %s\n", description.manufacturerName.data());
    LogInfo("ModelNumber %s\n", description.modelNumber.data());
    LogInfo("RenderModelName %s\n", description.renderModelName.data());
    LogInfo("ResourceRoot %s\n", description.resourceRoot.data());
    LogInfo("InputProfilePath %s\n", description.inputProfilePath.data());
    LogInfo("LaserMouseHmdAngleDegrees %f\n", description.flLaserMouseHmdAngleDegrees);
    LogInfo("DeviceType %s\n", description.deviceType.data());
}

void TRLApplyDeviceStatus(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                          const TRLPowerRecord_t& record) {
    if (ulContainer == vr::k_ulInvalidPropertyContainer)
        return;
    for (uint32_t unBit = 0; unBit < std::size(k_statusBooleans); ++unBit)
        TRLWriteBoolProperty(properties, ulContainer, record.unPresenceMask,
                             HasBit(record.unValueBits, unBit), k_statusBooleans[unBit], unBit);
    TRLWriteFloatProperty(properties, ulContainer, record.unPresenceMask, record.flBatteryLevel,
                          vr::Prop_DeviceBatteryPercentage_Float, TRLStatus_BatteryPercentage);
}

void TRLApplyClientId(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                      const TRLClientIdRecord_t& record) {
    if (ulContainer == vr::k_ulInvalidPropertyContainer || !HasBit(record.unFlags, 0))
        return;
    const uint64_t unId = record.Id();
    WriteOne(properties, ulContainer, vr::Prop_QuarnRemoteClientID_Uint64, &unId, sizeof(unId),
             vr::k_unUint64PropertyTag);
}
