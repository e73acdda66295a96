#pragma once

#include "tandril/enumlist.h"

#include <cstdint>

namespace vr {

#define VR_DEVICE_PROPERTIES(X)                                                                    \
    X(Prop_PreviousUniverseId_Uint64_deprecated, 0)                                                \
    X(Prop_TrackingSystemName_String, 1000)                                                        \
    X(Prop_ModelNumber_String, 1001)                                                               \
    X(Prop_SerialNumber_String, 1002)                                                              \
    X(Prop_RenderModelName_String, 1003)                                                           \
    X(Prop_WillDriftInYaw_Bool, 1004)                                                              \
    X(Prop_ManufacturerName_String, 1005)                                                          \
    X(Prop_TrackingFirmwareVersion_String, 1006)                                                   \
    X(Prop_HardwareRevision_String, 1007)                                                          \
    X(Prop_AllWirelessDongleDescriptions_String, 1008)                                             \
    X(Prop_ConnectedWirelessDongle_String, 1009)                                                   \
    X(Prop_DeviceIsWireless_Bool, 1010)                                                            \
    X(Prop_DeviceIsCharging_Bool, 1011)                                                            \
    X(Prop_DeviceBatteryPercentage_Float, 1012)                                                    \
    X(Prop_StatusDisplayTransform_Matrix34, 1013)                                                  \
    X(Prop_Firmware_UpdateAvailable_Bool, 1014)                                                    \
    X(Prop_Firmware_ManualUpdate_Bool, 1015)                                                       \
    X(Prop_Firmware_ManualUpdateURL_String, 1016)                                                  \
    X(Prop_HardwareRevision_Uint64, 1017)                                                          \
    X(Prop_FirmwareVersion_Uint64, 1018)                                                           \
    X(Prop_FPGAVersion_Uint64, 1019)                                                               \
    X(Prop_VRCVersion_Uint64, 1020)                                                                \
    X(Prop_RadioVersion_Uint64, 1021)                                                              \
    X(Prop_DongleVersion_Uint64, 1022)                                                             \
    X(Prop_BlockServerShutdown_Bool, 1023)                                                         \
    X(Prop_CanUnifyCoordinateSystemWithHmd_Bool, 1024)                                             \
    X(Prop_ContainsProximitySensor_Bool, 1025)                                                     \
    X(Prop_DeviceProvidesBatteryStatus_Bool, 1026)                                                 \
    X(Prop_DeviceCanPowerOff_Bool, 1027)                                                           \
    X(Prop_Firmware_ProgrammingTarget_String, 1028)                                                \
    X(Prop_DeviceClass_Int32, 1029)                                                                \
    X(Prop_HasCamera_Bool, 1030)                                                                   \
    X(Prop_DriverVersion_String, 1031)                                                             \
    X(Prop_Firmware_ForceUpdateRequired_Bool, 1032)                                                \
    X(Prop_ParentDriver_Uint64, 1034)                                                              \
    X(Prop_ResourceRoot_String, 1035)                                                              \
    X(Prop_RegisteredDeviceType_String, 1036)                                                      \
    X(Prop_InputProfilePath_String, 1037)                                                          \
    X(Prop_NeverTracked_Bool, 1038)                                                                \
    X(Prop_NumCameras_Int32, 1039)                                                                 \
    X(Prop_CameraFrameLayout_Int32, 1040)                                                          \
    X(Prop_CameraStreamFormat_Int32, 1041)                                                         \
    X(Prop_AdditionalDeviceSettingsPath_String, 1042)                                              \
    X(Prop_Identifiable_Bool, 1043)                                                                \
    X(Prop_BootloaderVersion_Uint64, 1044)                                                         \
    X(Prop_AdditionalSystemReportData_String, 1045)                                                \
    X(Prop_CompositeFirmwareVersion_String, 1046)                                                  \
    X(Prop_Firmware_RemindUpdate_Bool, 1047)                                                       \
    X(Prop_PeripheralApplicationVersion_Uint64, 1048)                                              \
    X(Prop_ManufacturerSerialNumber_String, 1049)                                                  \
    X(Prop_ComputedSerialNumber_String, 1050)                                                      \
    X(Prop_EstimatedDeviceFirstUseTime_Int32, 1051)                                                \
    X(Prop_DevicePowerUsage_Float, 1052)                                                           \
    X(Prop_StreamedDeviceFlag_Bool, 1053)                                                          \
    X(Prop_ActualTrackingSystemName_String, 1054)                                                  \
    X(Prop_AllowCameraToggle_Bool, 1055)                                                           \
    X(Prop_AllowLightSourceFrequency_Bool, 1056)                                                   \
    X(Prop_QuarnRemoteClientID_Uint64, 1057)                                                       \
    X(Prop_AllowCameraExposure_Bool, 1059)                                                         \
    X(Prop_ReportsTimeSinceVSync_Bool, 2000)                                                       \
    X(Prop_SecondsFromVsyncToPhotons_Float, 2001)                                                  \
    X(Prop_DisplayFrequency_Float, 2002)                                                           \
    X(Prop_UserIpdMeters_Float, 2003)                                                              \
    X(Prop_CurrentUniverseId_Uint64, 2004)                                                         \
    X(Prop_DisplayFirmwareVersion_Uint64, 2006)                                                    \
    X(Prop_IsOnDesktop_Bool, 2007)                                                                 \
    X(Prop_DisplayMCType_Int32, 2008)                                                              \
    X(Prop_DisplayMCOffset_Float, 2009)                                                            \
    X(Prop_DisplayMCScale_Float, 2010)                                                             \
    X(Prop_EdidVendorID_Int32, 2011)                                                               \
    X(Prop_DisplayMCImageLeft_String, 2012)                                                        \
    X(Prop_DisplayMCImageRight_String, 2013)                                                       \
    X(Prop_DisplayGCBlackClamp_Float, 2014)                                                        \
    X(Prop_EdidProductID_Int32, 2015)                                                              \
    X(Prop_CameraToHeadTransform_Matrix34, 2016)                                                   \
    X(Prop_DisplayGCType_Int32, 2017)                                                              \
    X(Prop_DisplayGCOffset_Float, 2018)                                                            \
    X(Prop_DisplayGCScale_Float, 2019)                                                             \
    X(Prop_DisplayGCPrescale_Float, 2020)                                                          \
    X(Prop_DisplayGCImage_String, 2021)                                                            \
    X(Prop_LensCenterLeftU_Float, 2022)                                                            \
    X(Prop_LensCenterLeftV_Float, 2023)                                                            \
    X(Prop_LensCenterRightU_Float, 2024)                                                           \
    X(Prop_LensCenterRightV_Float, 2025)                                                           \
    X(Prop_UserHeadToEyeDepthMeters_Float, 2026)                                                   \
    X(Prop_CameraFirmwareVersion_Uint64, 2027)                                                     \
    X(Prop_CameraFirmwareDescription_String, 2028)                                                 \
    X(Prop_DisplayFPGAVersion_Uint64, 2029)                                                        \
    X(Prop_DisplayBootloaderVersion_Uint64, 2030)                                                  \
    X(Prop_DisplayHardwareVersion_Uint64, 2031)                                                    \
    X(Prop_AudioFirmwareVersion_Uint64, 2032)                                                      \
    X(Prop_CameraCompatibilityMode_Int32, 2033)                                                    \
    X(Prop_ScreenshotHorizontalFieldOfViewDegrees_Float, 2034)                                     \
    X(Prop_ScreenshotVerticalFieldOfViewDegrees_Float, 2035)                                       \
    X(Prop_DisplaySuppressed_Bool, 2036)                                                           \
    X(Prop_DisplayAllowNightMode_Bool, 2037)                                                       \
    X(Prop_DisplayMCImageWidth_Int32, 2038)                                                        \
    X(Prop_DisplayMCImageHeight_Int32, 2039)                                                       \
    X(Prop_DisplayMCImageNumChannels_Int32, 2040)                                                  \
    X(Prop_DisplayMCImageData_Binary, 2041)                                                        \
    X(Prop_SecondsFromPhotonsToVblank_Float, 2042)                                                 \
    X(Prop_DriverDirectModeSendsVsyncEvents_Bool, 2043)                                            \
    X(Prop_DisplayDebugMode_Bool, 2044)                                                            \
    X(Prop_GraphicsAdapterLuid_Uint64, 2045)                                                       \
    X(Prop_DriverProvidedChaperonePath_String, 2048)                                               \
    X(Prop_ExpectedTrackingReferenceCount_Int32, 2049)                                             \
    X(Prop_ExpectedControllerCount_Int32, 2050)                                                    \
    X(Prop_NamedIconPathControllerLeftDeviceOff_String, 2051)                                      \
    X(Prop_NamedIconPathControllerRightDeviceOff_String, 2052)                                     \
    X(Prop_NamedIconPathTrackingReferenceDeviceOff_String, 2053)                                   \
    X(Prop_DoNotApplyPrediction_Bool, 2054)                                                        \
    X(Prop_CameraToHeadTransforms_Matrix34_Array, 2055)                                            \
    X(Prop_DistortionMeshResolution_Int32, 2056)                                                   \
    X(Prop_DriverIsDrawingControllers_Bool, 2057)                                                  \
    X(Prop_DriverRequestsApplicationPause_Bool, 2058)                                              \
    X(Prop_DriverRequestsReducedRendering_Bool, 2059)                                              \
    X(Prop_MinimumIpdStepMeters_Float, 2060)                                                       \
    X(Prop_AudioBridgeFirmwareVersion_Uint64, 2061)                                                \
    X(Prop_ImageBridgeFirmwareVersion_Uint64, 2062)                                                \
    X(Prop_ImuToHeadTransform_Matrix34, 2063)                                                      \
    X(Prop_ImuFactoryGyroBias_Vector3, 2064)                                                       \
    X(Prop_ImuFactoryGyroScale_Vector3, 2065)                                                      \
    X(Prop_ImuFactoryAccelerometerBias_Vector3, 2066)                                              \
    X(Prop_ImuFactoryAccelerometerScale_Vector3, 2067)                                             \
    X(Prop_ConfigurationIncludesFarspire20Features_Bool, 2069)                                     \
    X(Prop_AdditionalRadioFeatures_Uint64, 2070)                                                   \
    X(Prop_CameraWhiteBalance_Vector4_Array, 2071)                                                 \
    X(Prop_CameraDistortionFunction_Int32_Array, 2072)                                             \
    X(Prop_CameraDistortionCoefficients_Float_Array, 2073)                                         \
    X(Prop_ExpectedControllerType_String, 2074)                                                    \
    X(Prop_HmdTrackingStyle_Int32, 2075)                                                           \
    X(Prop_DriverShowsCollisionBounds_Bool, 2076)                                                  \
    X(Prop_HmdColumnCorrectionSettingPrefix_String, 2077)                                          \
    X(Prop_CameraSupportsCompatibilityModes_Bool, 2078)                                            \
    X(Prop_SupportsRoomViewDepthProjection_Bool, 2079)                                             \
    X(Prop_DisplayAvailableFrameRates_Float_Array, 2080)                                           \
    X(Prop_DisplaySupportsMultipleFramerates_Bool, 2081)                                           \
    X(Prop_DisplayColorMultLeft_Vector3, 2082)                                                     \
    X(Prop_DisplayColorMultRight_Vector3, 2083)                                                    \
    X(Prop_DisplaySupportsRuntimeFramerateChange_Bool, 2084)                                       \
    X(Prop_DisplaySupportsAnalogGain_Bool, 2085)                                                   \
    X(Prop_DisplayMinAnalogGain_Float, 2086)                                                       \
    X(Prop_CameraExposureTime_Float, 2088)                                                         \
    X(Prop_CameraGlobalGain_Float, 2089)                                                           \
    X(Prop_DashboardScale_Float, 2091)                                                             \
    X(Prop_Hmd_SupportsHDR10_Bool, 2093)                                                           \
    X(Prop_Hmd_EnableParallelRenderCameras_Bool, 2094)                                             \
    X(Prop_DriverProvidedChaperoneJson_String, 2095)                                               \
    X(Prop_ForceSystemLayerUseAppPoses_Bool, 2096)                                                 \
    X(Prop_DashboardLinkSupport_Int32, 2097)                                                       \
    X(Prop_DisplayMinUIAnalogGain_Float, 2098)                                                     \
    X(Prop_IpdUIRangeMinMeters_Float, 2100)                                                        \
    X(Prop_IpdUIRangeMaxMeters_Float, 2101)                                                        \
    X(Prop_Hmd_SupportsHDCP14LegacyCompat_Bool, 2102)                                              \
    X(Prop_Hmd_SupportsMicMonitoring_Bool, 2103)                                                   \
    X(Prop_Hmd_SupportsDisplayPortTrainingMode_Bool, 2104)                                         \
    X(Prop_Hmd_SupportsRoomViewDirect_Bool, 2105)                                                  \
    X(Prop_Hmd_SupportsAppThrottling_Bool, 2106)                                                   \
    X(Prop_Hmd_SupportsGpuBusMonitoring_Bool, 2107)                                                \
    X(Prop_DriverDisplaysIPDChanges_Bool, 2108)                                                    \
    X(Prop_DisplayModeExtension0_Int32, 2110)                                                      \
    X(Prop_DisplayModeExtension1_Int32, 2111)                                                      \
    X(Prop_DisplayModeExtension2_Int32, 2112)                                                      \
    X(Prop_Hmd_MaxTextureWidth_Int32, 2113)                                                        \
    X(Prop_Hmd_MaxTextureHeight_Int32, 2114)                                                       \
    X(Prop_Hmd_AllowsSupersampleFiltering_Bool, 2115)                                              \
    X(Prop_Hmd_AllowsClientToControlTextureIndex, 2116)                                            \
    X(Prop_Hmd_SupportsQuarnInput_Bool, 2117)                                                      \
    X(Prop_DriverRequestedMuraCorrectionMode_Int32, 2200)                                          \
    X(Prop_DriverRequestedMuraFeather_InnerLeft_Int32, 2201)                                       \
    X(Prop_DriverRequestedMuraFeather_InnerRight_Int32, 2202)                                      \
    X(Prop_DriverRequestedMuraFeather_InnerTop_Int32, 2203)                                        \
    X(Prop_DriverRequestedMuraFeather_InnerBottom_Int32, 2204)                                     \
    X(Prop_DriverRequestedMuraFeather_OuterLeft_Int32, 2205)                                       \
    X(Prop_DriverRequestedMuraFeather_OuterRight_Int32, 2206)                                      \
    X(Prop_DriverRequestedMuraFeather_OuterTop_Int32, 2207)                                        \
    X(Prop_DriverRequestedMuraFeather_OuterBottom_Int32, 2208)                                     \
    X(Prop_Audio_DefaultPlaybackDeviceId_String, 2300)                                             \
    X(Prop_Audio_DefaultRecordingDeviceId_String, 2301)                                            \
    X(Prop_Audio_DefaultPlaybackDeviceVolume_Float, 2302)                                          \
    X(Prop_Audio_SupportsDualSpeakerAndJackOutput_Bool, 2303)                                      \
    X(Prop_Audio_PlaybackVolumeSynced_Bool, 2304)                                                  \
    X(Prop_Audio_PlaybackVolume_Float, 2305)                                                       \
    X(Prop_Audio_PlaybackMuted_Bool, 2306)                                                         \
    X(Prop_Audio_RecordingVolumeSynced_Bool, 2307)                                                 \
    X(Prop_Audio_RecordingVolume_Float, 2308)                                                      \
    X(Prop_Audio_RecordingMuted_Bool, 2309)                                                        \
    X(Prop_AttachedDeviceId_String, 3000)                                                          \
    X(Prop_SupportedButtons_Uint64, 3001)                                                          \
    X(Prop_Axis0Type_Int32, 3002)                                                                  \
    X(Prop_Axis1Type_Int32, 3003)                                                                  \
    X(Prop_Axis2Type_Int32, 3004)                                                                  \
    X(Prop_Axis3Type_Int32, 3005)                                                                  \
    X(Prop_Axis4Type_Int32, 3006)                                                                  \
    X(Prop_ControllerRoleHint_Int32, 3007)                                                         \
    X(Prop_FieldOfViewLeftDegrees_Float, 4000)                                                     \
    X(Prop_FieldOfViewRightDegrees_Float, 4001)                                                    \
    X(Prop_FieldOfViewTopDegrees_Float, 4002)                                                      \
    X(Prop_FieldOfViewBottomDegrees_Float, 4003)                                                   \
    X(Prop_TrackingRangeMinimumMeters_Float, 4004)                                                 \
    X(Prop_TrackingRangeMaximumMeters_Float, 4005)                                                 \
    X(Prop_ModeLabel_String, 4006)                                                                 \
    X(Prop_CanWirelessIdentify_Bool, 4007)                                                         \
    X(Prop_Nonce_Int32, 4008)                                                                      \
    X(Prop_IconPathName_String, 5000)                                                              \
    X(Prop_NamedIconPathDeviceOff_String, 5001)                                                    \
    X(Prop_NamedIconPathDeviceSearching_String, 5002)                                              \
    X(Prop_NamedIconPathDeviceSearchingAlert_String, 5003)                                         \
    X(Prop_NamedIconPathDeviceReady_String, 5004)                                                  \
    X(Prop_NamedIconPathDeviceReadyAlert_String, 5005)                                             \
    X(Prop_NamedIconPathDeviceNotReady_String, 5006)                                               \
    X(Prop_NamedIconPathDeviceStandby_String, 5007)                                                \
    X(Prop_NamedIconPathDeviceAlertLow_String, 5008)                                               \
    X(Prop_NamedIconPathDeviceStandbyAlert_String, 5009)                                           \
    X(Prop_ParentContainer, 5151)                                                                  \
    X(Prop_OverrideContainer_Uint64, 5152)                                                         \
    X(Prop_UserConfigPath_String, 6000)                                                            \
    X(Prop_InstallPath_String, 6001)                                                               \
    X(Prop_HasDisplayComponent_Bool, 6002)                                                         \
    X(Prop_HasControllerComponent_Bool, 6003)                                                      \
    X(Prop_HasCameraComponent_Bool, 6004)                                                          \
    X(Prop_HasDriverDirectModeComponent_Bool, 6005)                                                \
    X(Prop_HasVirtualDisplayComponent_Bool, 6006)                                                  \
    X(Prop_SpatialAnchorsSupport_Bool, 6007)                                                       \
    X(Prop_IsStreamingHmd_Bool, 6008)                                                              \
    X(Prop_SupportsEyeTracking_Bool, 6009)                                                         \
    X(Prop_IsHandTracker_Bool, 6010)                                                               \
    X(Prop_AdvancedPrediction_Bool, 6011)                                                          \
    X(Prop_ControllerType_String, 7000)                                                            \
    X(Prop_ControllerHandSelectionPriority_Int32, 7002)                                            \
    X(Prop_GazePitchOffsetDegrees_Float, 11001)                                                    \
    X(Prop_ReportsUserInteractionClicks_Bool, 11002)

/// The keys of a device's property container. Most names end in the type of their value.
enum ETrackedDeviceProperty : uint32_t {
    VR_DEVICE_PROPERTIES(VR_ENUMERATOR)

    /// Hidden area meshes: the first id, plus twice the mesh type, plus the eye.
    Prop_DisplayHiddenArea_First = 5100,
    Prop_DisplayHiddenArea_Last = 5150,
    /// Left to drivers.
    Prop_VendorSpecific_First = 10000,
    Prop_VendorSpecific_Last = 10999,
};

#define VR_PROPERTY_TYPE_TAGS(X)                                                                   \
    X(k_unInvalidPropertyTag, 0)                                                                   \
    X(k_unFloatPropertyTag, 1)                                                                     \
    X(k_unInt32PropertyTag, 2)                                                                     \
    X(k_unUint64PropertyTag, 3)                                                                    \
    X(k_unBoolPropertyTag, 4)                                                                      \
    X(k_unStringPropertyTag, 5)                                                                    \
    X(k_unHmdMatrix34PropertyTag, 20)                                                              \
    X(k_unHmdMatrix44PropertyTag, 21)                                                              \
    X(k_unHmdVector3PropertyTag, 22)                                                               \
    X(k_unHmdVector4PropertyTag, 23)                                                               \
    X(k_unHiddenAreaPropertyTag, 30)                                                               \
    X(k_unPathHandleInfoTag, 31)                                                                   \
    X(k_unActionPropertyTag, 32)                                                                   \
    X(k_unInputValuePropertyTag, 33)                                                               \
    X(k_unWildcardPropertyTag, 34)                                                                 \
    X(k_unHapticVibrationPropertyTag, 35)                                                          \
    X(k_unSkeletonPropertyTag, 36)                                                                 \
    X(k_unSpatialAnchorPosePropertyTag, 40)                                                        \
    X(k_unJsonPropertyTag, 41)                                                                     \
    X(k_unActiveActionSetPropertyTag, 42)

/// The type that is stored with every property value.
enum PropertyTypeTag : uint32_t {
    VR_PROPERTY_TYPE_TAGS(VR_ENUMERATOR)

    /// The value is the `ETrackedPropertyError` that reading the property gives.
    k_unErrorPropertyTag = 6,
    k_unDoublePropertyTag = 7,
    k_unHmdVector2PropertyTag = 24,
    k_unHmdQuadPropertyTag = 25,
    /// Reserved for the runtime's own types.
    k_unTandrilInternal_First = 1000,
    k_unBinaryPropertyTag = 1001,
    /// A `PoseSample_t` that another process publishes, with the time that it was taken.
    k_unPoseSamplePropertyTag = 1003,
    k_unTandrilInternal_Last = 10000,
};

#define VR_PROPERTY_ERRORS(X)                                                                      \
    X(TrackedProp_Success, 0)                                                                      \
    X(TrackedProp_WrongDataType, 1)                                                                \
    X(TrackedProp_WrongDeviceClass, 2)                                                             \
    X(TrackedProp_BufferTooSmall, 3)                                                               \
    X(TrackedProp_UnknownProperty, 4)                                                              \
    X(TrackedProp_InvalidDevice, 5)                                                                \
    X(TrackedProp_CouldNotContactServer, 6)                                                        \
    X(TrackedProp_ValueNotProvidedByDevice, 7)                                                     \
    X(TrackedProp_StringExceedsMaximumLength, 8)                                                   \
    X(TrackedProp_NotYetAvailable, 9)                                                              \
    X(TrackedProp_PermissionDenied, 10)                                                            \
    X(TrackedProp_InvalidOperation, 11)                                                            \
    X(TrackedProp_CannotWriteToWildcards, 12)                                                      \
    X(TrackedProp_IPCReadFailure, 13)                                                              \
    X(TrackedProp_OutOfMemory, 14)                                                                 \
    X(TrackedProp_InvalidContainer, 15)

/// The result of reading or writing a property or a path.
enum ETrackedPropertyError : int32_t { VR_PROPERTY_ERRORS(VR_ENUMERATOR) };

} // namespace vr
