#pragma once

// Writes what the headset's device records say as properties of the host's devices.

#include "tethra/driver_tethra/link/trldevicerecords.h"

#include "tandril/properties.h"

/// Boolean property 1053 and float property 11001 have no name in the host's table.
inline constexpr auto k_eTRLPowerFlagProperty = static_cast<vr::ETrackedDeviceProperty>(1053);
inline constexpr auto k_eTRLLaserMouseAngleProperty =
    static_cast<vr::ETrackedDeviceProperty>(11001);

/// One property set, when bit unBit of unMask is set. Strings go with their terminating zero.
void TRLWriteBoolProperty(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                          uint32_t unMask, bool bValue, vr::ETrackedDeviceProperty eProperty,
                          uint32_t unBit);
void TRLWriteFloatProperty(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                           uint32_t unMask, float flValue, vr::ETrackedDeviceProperty eProperty,
                           uint32_t unBit);
void TRLWriteStringProperty(vr::IVRProperties& properties,
                            vr::PropertyContainerHandle_t ulContainer, uint32_t unMask,
                            const char* pchValue, vr::ETrackedDeviceProperty eProperty,
                            uint32_t unBit);

/// Every present field as its property, in table order, unless the device type is "generic";
/// then the fields are logged in either case. A null container writes and logs nothing.
void TRLApplyDeviceDescription(vr::IVRProperties& properties,
                               vr::PropertyContainerHandle_t ulContainer,
                               const TRLStaticProps& description);
/// The present booleans with their value bits, and the battery level when present.
void TRLApplyDeviceStatus(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                          const TRLPowerRecord_t& record);
void TRLApplyClientId(vr::IVRProperties& properties, vr::PropertyContainerHandle_t ulContainer,
                      const TRLClientIdRecord_t& record);
