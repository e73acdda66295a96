#pragma once

#include "tandril/enumlist.h"

#include <cstdint>

namespace vr {

// The third column is the message for people, which is shown followed by the value.
#define VR_INIT_ERRORS(X)                                                                          \
    X(VRInitError_None, 0, "No Error")                                                             \
    X(VRInitError_Unknown, 1)                                                                      \
    X(VRInitError_Init_InstallationNotFound, 100, "Installation Not Found")                        \
    X(VRInitError_Init_InstallationCorrupt, 101, "Installation Corrupt")                           \
    X(VRInitError_Init_AppCoreDLLNotFound, 102, "appcore Shared Lib Not Found")                    \
    X(VRInitError_Init_FileNotFound, 103, "File Not Found")                                        \
    X(VRInitError_Init_FactoryNotFound, 104, "Factory Function Not Found")                         \
    X(VRInitError_Init_InterfaceNotFound, 105, "Interface Not Found")                              \
    X(VRInitError_Init_InvalidInterface, 106, "Invalid Interface")                                 \
    X(VRInitError_Init_UserConfigDirectoryInvalid, 107, "User Config Directory Invalid")           \
    X(VRInitError_Init_HmdNotFound, 108, "Hmd Not Found")                                          \
    X(VRInitError_Init_NotInitialized, 109, "Not Initialized")                                     \
    X(VRInitError_Init_PathRegistryNotFound, 110, "Installation path could not be located")        \
    X(VRInitError_Init_NoConfigPath, 111, "Config path could not be located")                      \
    X(VRInitError_Init_NoLogPath, 112, "Log path could not be located")                            \
    X(VRInitError_Init_PathRegistryNotWritable, 113, "Unable to write path registry")              \
    X(VRInitError_Init_AppInfoInitFailed, 114, "App info manager init failed")                     \
    X(VRInitError_Init_Retry, 115, "Internal Retry")                                               \
    X(VRInitError_Init_InitCanceledByUser, 116, "User Canceled Init")                              \
    X(VRInitError_Init_AnotherAppLaunching, 117, "Another app was already launching")              \
    X(VRInitError_Init_SettingsInitFailed, 118, "Settings manager init failed")                    \
    X(VRInitError_Init_ShuttingDown, 119, "VR system shutting down")                               \
    X(VRInitError_Init_TooManyObjects, 120, "Too many tracked objects")                            \
    X(VRInitError_Init_NoServerForBackgroundApp, 121, "Not starting trackhub for background app")  \
    X(VRInitError_Init_NotSupportedWithCompositor, 122,                                            \
      "The requested interface is incompatible with the compositor and the compositor is running") \
    X(VRInitError_Init_NotAvailableToUtilityApps, 123,                                             \
      "This interface is not available to utility applications")                                   \
    X(VRInitError_Init_Internal, 124, "trackhub internal error")                                   \
    X(VRInitError_Init_HmdDriverIdIsNone, 125, "Hmd DriverId is invalid")                          \
    X(VRInitError_Init_HmdNotFoundPresenceFailed, 126, "Hmd Not Found Presence Failed")            \
    X(VRInitError_Init_StatusPanelNotFound, 127, "StatusPanel Not Found")                          \
    X(VRInitError_Init_StatusPanelStartupFailed, 128, "StatusPanel startup failed")                \
    X(VRInitError_Init_LowPowerWatchdogNotSupported, 129, "Low Power Watchdog Not Supported")      \
    X(VRInitError_Init_InvalidApplicationType, 130, "Invalid Application Type")                    \
    X(VRInitError_Init_NotAvailableToWatchdogApps, 131, "Not available to watchdog apps")          \
    X(VRInitError_Init_WatchdogDisabledInSettings, 132, "Watchdog disabled in settings")           \
    X(VRInitError_Init_MenuShellNotFound, 133, "MenuShell Not Found")                              \
    X(VRInitError_Init_MenuShellStartupFailed, 134, "MenuShell startup failed")                    \
    X(VRInitError_Init_HearthNotFound, 135, "Hearth Not Found")                                    \
    X(VRInitError_Init_HearthStartupFailed, 136, "Hearth startup failed")                          \
    X(VRInitError_Init_RebootingBusy, 137, "Rebooting In Progress")                                \
    X(VRInitError_Init_FirmwareUpdateBusy, 138, "Firmware Update In Progress")                     \
    X(VRInitError_Init_FirmwareRecoveryBusy, 139, "Firmware Recovery In Progress")                 \
    X(VRInitError_Init_USBServiceBusy, 140, "USB Service Busy")                                    \
    X(VRInitError_Init_WebShellStartupFailed, 141)                                                 \
    X(VRInitError_Init_TrackerManagerInitFailed, 142)                                              \
    X(VRInitError_Init_AlreadyRunning, 143)                                                        \
    X(VRInitError_Init_FailedForStatusPanel, 144)                                                  \
    X(VRInitError_Init_PropertyManagerInitFailed, 145)                                             \
    X(VRInitError_Init_WebServerFailed, 146)                                                       \
    X(VRInitError_Init_IllegalTypeTransition, 147)                                                 \
    X(VRInitError_Init_MismatchedRuntimes, 148)                                                    \
    X(VRInitError_Init_InvalidProcessId, 149)                                                      \
    X(VRInitError_Init_SysAgentStartupFailed, 150)                                                 \
    X(VRInitError_Init_ZentraNeedsNewDrivers, 151)                                                 \
    X(VRInitError_Init_ZentraStartupTimedOut, 152)                                                 \
    X(VRInitError_Init_CouldNotStartZentra, 153)                                                   \
    X(VRInitError_Init_ZentraClientInitFailed, 154)                                                \
    X(VRInitError_Init_ZentraClientStartFailed, 155)                                               \
    X(VRInitError_Init_ZentraExitedUnexpectedly, 156)                                              \
    X(VRInitError_Init_BadLuid, 157)                                                               \
    X(VRInitError_Init_NoServerForAppContainer, 158)                                               \
    X(VRInitError_Init_DuplicateBootstrapper, 159)                                                 \
    X(VRInitError_Init_MenuShellServicePending, 160,                                               \
      "MenuShell startup failed, sysagent was pending for too long")                               \
    X(VRInitError_Init_MenuShellServiceTimeout, 161,                                               \
      "MenuShell startup failed, attempt to communicate with sysagent timed out")                  \
    X(VRInitError_Init_MenuShellServiceStopped, 162,                                               \
      "MenuShell startup failed, sysagent was stopped")                                            \
    X(VRInitError_Init_MenuShellAlreadyStarted, 163,                                               \
      "MenuShell startup failed, menushell was already running")                                   \
    X(VRInitError_Init_MenuShellCopyFailed, 164,                                                   \
      "MenuShell startup failed, required files did not copy correctly")                           \
    X(VRInitError_Init_MenuShellTokenFailure, 165,                                                 \
      "MenuShell startup failed, unable to create appropriate token")                              \
    X(VRInitError_Init_MenuShellEnvironmentFailure, 166,                                           \
      "MenuShell startup failed, unable to create appropriate environment")                        \
    X(VRInitError_Init_MenuShellPathFailure, 167, "MenuShell startup failed, path error")          \
    X(VRInitError_Init_InstallationTooOld, 168)                                                    \
    X(VRInitError_Init_ClientVersionAlreadyProvided, 169)                                          \
    X(VRInitError_Driver_Failed, 200, "Driver Failed")                                             \
    X(VRInitError_Driver_Unknown, 201, "Driver Not Known")                                         \
    X(VRInitError_Driver_HmdUnknown, 202, "HMD Not Known")                                         \
    X(VRInitError_Driver_NotLoaded, 203, "Driver Not Loaded")                                      \
    X(VRInitError_Driver_RuntimeOutOfDate, 204, "Driver runtime is out of date")                   \
    X(VRInitError_Driver_HmdInUse, 205, "HMD already in use by another application")               \
    X(VRInitError_Driver_NotCalibrated, 206, "Device is not calibrated")                           \
    X(VRInitError_Driver_CalibrationInvalid, 207, "Device Calibration is invalid")                 \
    X(VRInitError_Driver_HmdDisplayNotFound, 208, "HMD detected over USB, but Monitor not found")  \
    X(VRInitError_Driver_TrackedDeviceInterfaceUnknown, 209,                                       \
      "Driver Tracked Device Interface unknown")                                                   \
    X(VRInitError_Driver_HmdDriverIdOutOfBounds, 211, "Hmd DriverId is our of bounds")             \
    X(VRInitError_Driver_HmdDisplayMirrored, 212,                                                  \
      "HMD detected over USB, but Monitor may be mirrored instead of extended")                    \
    X(VRInitError_Driver_HmdDisplayNotFoundLaptop, 213,                                            \
      "On laptop, HMD detected over USB, but Monitor not found")                                   \
    X(VRInitError_Driver_PeerDriverNotInstalled, 214,                                              \
      "The current HMD requires an additional driver that is not installed")                       \
    X(VRInitError_Driver_WirelessHmdNotConnected, 215,                                             \
      "A wireless HMD driver is present, but the wireless HMD has not connected yet")              \
    X(VRInitError_IPC_ServerInitFailed, 300, "Track Hub Init Failed")                              \
    X(VRInitError_IPC_ConnectFailed, 301, "Connect to Track Hub Failed")                           \
    X(VRInitError_IPC_SharedStateInitFailed, 302, "Shared IPC State Init Failed")                  \
    X(VRInitError_IPC_CompositorInitFailed, 303, "Shared IPC Compositor Init Failed")              \
    X(VRInitError_IPC_MutexInitFailed, 304, "Shared IPC Mutex Init Failed")                        \
    X(VRInitError_IPC_Failed, 305, "Shared IPC Failed")                                            \
    X(VRInitError_IPC_CompositorConnectFailed, 306, "Shared IPC Compositor Connect Failed")        \
    X(VRInitError_IPC_CompositorInvalidConnectResponse, 307,                                       \
      "Shared IPC Compositor Invalid Connect Response")                                            \
    X(VRInitError_IPC_ConnectFailedAfterMultipleAttempts, 308,                                     \
      "Shared IPC Connect Failed After Multiple Attempts")                                         \
    X(VRInitError_IPC_ConnectFailedAfterTargetExited, 309,                                         \
      "Shared IPC Connect Failed After Target Exited")                                             \
    X(VRInitError_IPC_NamespaceUnavailable, 310, "Shared IPC Namespace Unavailable")               \
    X(VRInitError_IPC_ServerNotAnswering, 311, "trackhub is running but not answering")            \
    X(VRInitError_Compositor_Failed, 400, "Compositor failed to initialize")                       \
    X(VRInitError_Compositor_D3D11HardwareRequired, 401,                                           \
      "Compositor failed to find DX11 hardware")                                                   \
    X(VRInitError_Compositor_FirmwareRequiresUpdate, 402,                                          \
      "Compositor requires mandatory firmware update")                                             \
    X(VRInitError_Compositor_OverlayInitFailed, 403,                                               \
      "Compositor initialization succeeded, but overlay init failed")                              \
    X(VRInitError_Compositor_ScreenshotsInitFailed, 404,                                           \
      "Compositor initialization succeeded, but screenshot init failed")                           \
    X(VRInitError_Compositor_UnableToCreateDevice, 405,                                            \
      "Compositor unable to create graphics device")                                               \
    X(VRInitError_Compositor_SharedStateIsNull, 406)                                               \
    X(VRInitError_Compositor_NotificationManagerIsNull, 407)                                       \
    X(VRInitError_Compositor_ResourceManagerClientIsNull, 408)                                     \
    X(VRInitError_Compositor_MessageOverlaySharedStateInitFailure, 409)                            \
    X(VRInitError_Compositor_PropertiesInterfaceIsNull, 410)                                       \
    X(VRInitError_Compositor_CreateFullscreenWindowFailed, 411)                                    \
    X(VRInitError_Compositor_SettingsInterfaceIsNull, 412)                                         \
    X(VRInitError_Compositor_FailedToShowWindow, 413)                                              \
    X(VRInitError_Compositor_DistortInterfaceIsNull, 414)                                          \
    X(VRInitError_Compositor_DisplayFrequencyFailure, 415)                                         \
    X(VRInitError_Compositor_RendererInitializationFailed, 416)                                    \
    X(VRInitError_Compositor_DXGIFactoryInterfaceIsNull, 417)                                      \
    X(VRInitError_Compositor_DXGIFactoryCreateFailed, 418)                                         \
    X(VRInitError_Compositor_DXGIFactoryQueryFailed, 419)                                          \
    X(VRInitError_Compositor_InvalidAdapterDesktop, 420)                                           \
    X(VRInitError_Compositor_InvalidHmdAttachment, 421)                                            \
    X(VRInitError_Compositor_InvalidOutputDesktop, 422)                                            \
    X(VRInitError_Compositor_InvalidDeviceProvided, 423)                                           \
    X(VRInitError_Compositor_D3D11RendererInitializationFailed, 424)                               \
    X(VRInitError_Compositor_FailedToFindDisplayMode, 425)                                         \
    X(VRInitError_Compositor_FailedToCreateSwapChain, 426)                                         \
    X(VRInitError_Compositor_FailedToGetBackBuffer, 427)                                           \
    X(VRInitError_Compositor_FailedToCreateRenderTarget, 428)                                      \
    X(VRInitError_Compositor_FailedToCreateDXGI2SwapChain, 429)                                    \
    X(VRInitError_Compositor_FailedtoGetDXGI2BackBuffer, 430)                                      \
    X(VRInitError_Compositor_FailedToCreateDXGI2RenderTarget, 431)                                 \
    X(VRInitError_Compositor_FailedToGetDXGIDeviceInterface, 432)                                  \
    X(VRInitError_Compositor_SelectDisplayMode, 433)                                               \
    X(VRInitError_Compositor_FailedToCreateNvAPIRenderTargets, 434)                                \
    X(VRInitError_Compositor_NvAPISetDisplayMode, 435)                                             \
    X(VRInitError_Compositor_FailedToCreateDirectModeDisplay, 436)                                 \
    X(VRInitError_Compositor_InvalidHmdPropertyContainer, 437)                                     \
    X(VRInitError_Compositor_UpdateDisplayFrequency, 438)                                          \
    X(VRInitError_Compositor_CreateRasterizerState, 439)                                           \
    X(VRInitError_Compositor_CreateWireframeRasterizerState, 440)                                  \
    X(VRInitError_Compositor_CreateSamplerState, 441)                                              \
    X(VRInitError_Compositor_CreateClampToBorderSamplerState, 442)                                 \
    X(VRInitError_Compositor_CreateAnisoSamplerState, 443)                                         \
    X(VRInitError_Compositor_CreateOverlaySamplerState, 444)                                       \
    X(VRInitError_Compositor_CreatePanoramaSamplerState, 445)                                      \
    X(VRInitError_Compositor_CreateFontSamplerState, 446)                                          \
    X(VRInitError_Compositor_CreateNoBlendState, 447)                                              \
    X(VRInitError_Compositor_CreateBlendState, 448)                                                \
    X(VRInitError_Compositor_CreateAlphaBlendState, 449)                                           \
    X(VRInitError_Compositor_CreateBlendStateMaskR, 450)                                           \
    X(VRInitError_Compositor_CreateBlendStateMaskG, 451)                                           \
    X(VRInitError_Compositor_CreateBlendStateMaskB, 452)                                           \
    X(VRInitError_Compositor_CreateDepthStencilState, 453)                                         \
    X(VRInitError_Compositor_CreateDepthStencilStateNoWrite, 454)                                  \
    X(VRInitError_Compositor_CreateDepthStencilStateNoDepth, 455)                                  \
    X(VRInitError_Compositor_CreateFlushTexture, 456)                                              \
    X(VRInitError_Compositor_CreateDistortionSurfaces, 457)                                        \
    X(VRInitError_Compositor_CreateConstantBuffer, 458)                                            \
    X(VRInitError_Compositor_CreateHmdPoseConstantBuffer, 459)                                     \
    X(VRInitError_Compositor_CreateHmdPoseStagingConstantBuffer, 460)                              \
    X(VRInitError_Compositor_CreateSharedFrameInfoConstantBuffer, 461)                             \
    X(VRInitError_Compositor_CreateOverlayConstantBuffer, 462)                                     \
    X(VRInitError_Compositor_CreateSceneTextureIndexConstantBuffer, 463)                           \
    X(VRInitError_Compositor_CreateReadableSceneTextureIndexConstantBuffer, 464)                   \
    X(VRInitError_Compositor_CreateLayerGraphicsTextureIndexConstantBuffer, 465)                   \
    X(VRInitError_Compositor_CreateLayerComputeTextureIndexConstantBuffer, 466)                    \
    X(VRInitError_Compositor_CreateLayerComputeSceneTextureIndexConstantBuffer, 467)               \
    X(VRInitError_Compositor_CreateComputeHmdPoseConstantBuffer, 468)                              \
    X(VRInitError_Compositor_CreateGeomConstantBuffer, 469)                                        \
    X(VRInitError_Compositor_CreatePanelMaskConstantBuffer, 470)                                   \
    X(VRInitError_Compositor_CreatePixelSimUBO, 471)                                               \
    X(VRInitError_Compositor_CreateMSAARenderTextures, 472)                                        \
    X(VRInitError_Compositor_CreateResolveRenderTextures, 473)                                     \
    X(VRInitError_Compositor_CreateComputeResolveRenderTextures, 474)                              \
    X(VRInitError_Compositor_CreateDriverDirectModeResolveTextures, 475)                           \
    X(VRInitError_Compositor_OpenDriverDirectModeResolveTextures, 476)                             \
    X(VRInitError_Compositor_CreateFallbackSyncTexture, 477)                                       \
    X(VRInitError_Compositor_ShareFallbackSyncTexture, 478)                                        \
    X(VRInitError_Compositor_CreateOverlayIndexBuffer, 479)                                        \
    X(VRInitError_Compositor_CreateOverlayVertexBuffer, 480)                                       \
    X(VRInitError_Compositor_CreateTextVertexBuffer, 481)                                          \
    X(VRInitError_Compositor_CreateTextIndexBuffer, 482)                                           \
    X(VRInitError_Compositor_CreateMirrorTextures, 483)                                            \
    X(VRInitError_Compositor_CreateLastFrameRenderTexture, 484)                                    \
    X(VRInitError_Compositor_CreateMirrorOverlay, 485)                                             \
    X(VRInitError_Compositor_FailedToCreateVirtualDisplayBackbuffer, 486)                          \
    X(VRInitError_Compositor_DisplayModeNotSupported, 487)                                         \
    X(VRInitError_Compositor_CreateOverlayInvalidCall, 488)                                        \
    X(VRInitError_Compositor_CreateOverlayAlreadyInitialized, 489)                                 \
    X(VRInitError_Compositor_FailedToCreateMailbox, 490)                                           \
    X(VRInitError_Compositor_WindowInterfaceIsNull, 491)                                           \
    X(VRInitError_Compositor_SystemLayerCreateInstance, 492)                                       \
    X(VRInitError_Compositor_SystemLayerCreateSession, 493)                                        \
    X(VRInitError_Compositor_CreateInverseDistortUVs, 494)                                         \
    X(VRInitError_Compositor_CreateBackbufferDepth, 495)                                           \
    X(VRInitError_Compositor_CannotDRMLeaseDisplay, 496)                                           \
    X(VRInitError_Compositor_CannotConnectToDisplayServer, 497)                                    \
    X(VRInitError_Compositor_GnomeNoDRMLeasing, 498)                                               \
    X(VRInitError_Compositor_FailedToInitializeEncoder, 499,                                       \
      "Driver unable to initialize video encoder")                                                 \
    X(VRInitError_Compositor_CreateBlurTexture, 500)                                               \
    X(VRInitError_VendorSpecific_UnableToConnectToOculusRuntime, 1000,                             \
      "Unable to connect to Oculus Runtime")                                                       \
    X(VRInitError_VendorSpecific_WindowsNotInDevMode, 1001)                                        \
    X(VRInitError_VendorSpecific_OculusLinkNotEnabled, 1002)                                       \
    X(VRInitError_VendorSpecific_HmdFound_CantOpenDevice, 1101,                                    \
      "HMD found, but can not open device")                                                        \
    X(VRInitError_VendorSpecific_HmdFound_UnableToRequestConfigStart, 1102,                        \
      "HMD found, but unable to request config")                                                   \
    X(VRInitError_VendorSpecific_HmdFound_NoStoredConfig, 1103, "HMD found, but no stored config") \
    X(VRInitError_VendorSpecific_HmdFound_ConfigTooBig, 1104, "HMD found, but config too big")     \
    X(VRInitError_VendorSpecific_HmdFound_ConfigTooSmall, 1105, "HMD found, but config too small") \
    X(VRInitError_VendorSpecific_HmdFound_UnableToInitZLib, 1106,                                  \
      "HMD found, but unable to init ZLib")                                                        \
    X(VRInitError_VendorSpecific_HmdFound_CantReadFirmwareVersion, 1107,                           \
      "HMD found, but problems with the data")                                                     \
    X(VRInitError_VendorSpecific_HmdFound_UnableToSendUserDataStart, 1108,                         \
      "HMD found, but problems with the data")                                                     \
    X(VRInitError_VendorSpecific_HmdFound_UnableToGetUserDataStart, 1109,                          \
      "HMD found, but problems with the data")                                                     \
    X(VRInitError_VendorSpecific_HmdFound_UnableToGetUserDataNext, 1110,                           \
      "HMD found, but problems with the data")                                                     \
    X(VRInitError_VendorSpecific_HmdFound_UserDataAddressRange, 1111,                              \
      "HMD found, but problems with the data")                                                     \
    X(VRInitError_VendorSpecific_HmdFound_UserDataError, 1112,                                     \
      "HMD found, but problems with the data")                                                     \
    X(VRInitError_VendorSpecific_HmdFound_ConfigFailedSanityCheck, 1113,                           \
      "HMD found, but failed configuration check")                                                 \
    X(VRInitError_VendorSpecific_OculusRuntimeBadInstall, 1114,                                    \
      "Unable to connect to Oculus Runtime, possible bad install")                                 \
    X(VRInitError_VendorSpecific_HmdFound_UnexpectedConfiguration_1, 1115,                         \
      "HMD found, but problems with the data")                                                     \
    X(VRInitError_VendorSpecific_Tethra_OutdatedDriverMESA, 1200)                                  \
    X(VRInitError_VendorSpecific_Tethra_OutdatedDriverNVIDIA, 1201)                                \
    X(VRInitError_VendorSpecific_Tethra_NoVideoSupport, 1202)                                      \
    X(VRInitError_Quarn_QuarnInstallationNotFound, 2000, "Unable to find Quarn installation")

/// Why a process could not start or connect; shared by the server, clients, compositor and drivers.
enum EVRInitError : int32_t { VR_INIT_ERRORS(VR_ENUMERATOR) };

} // namespace vr
