/*
 * Keeps the message types in a single list from which both the enumeration and the log names are
 * generated, so the two cannot drift apart. VR_MESSAGE_TYPES takes two macros and applies the
 * first to NAMED entries and the second to NUMBERED ones. The enumeration passes the same macro
 * twice and so defines both kinds; VRMsgTypeToString passes one that makes a case and one that
 * makes nothing. Moving an entry from one kind to the other therefore changes its log text and not
 * its value. Inside the list a comment must be of the block kind, since a line comment would
 * swallow the continued lines after it.
 */
#pragma once

#include <cstdint>

// Every message type. Logs show a NAMED type by its name and a NUMBERED one by its number.
// clang-format off
#define VR_MESSAGE_TYPES(NAMED, NUMBERED) \
    /* Session, processes and the helper service */ \
    NAMED(VRMsg_Connect, 100) \
    NAMED(VRMsg_ConnectResponse, 101) \
    NAMED(VRMsg_QuitProcessRequest, 102) \
    NAMED(VRMsg_QuitProcessResponse, 103) \
    NAMED(VRMsg_SetMasterProcess, 106) \
    NAMED(VRMsg_SetMasterProcessResponse, 107) \
    NAMED(VRMsg_StartAutolaunchOverlays, 108) \
    NAMED(VRMsg_AcknowledgeQuit_Exiting, 109) \
    NAMED(VRMsg_AbortApplicationTransition, 111) \
    NAMED(VRMsg_PowerOffTrackedDevice, 112) \
    NAMED(VRMsg_LogMessageToServer, 113) \
    NAMED(VRMsg_SendWebMessage, 114) \
    NAMED(VRMsg_SetMasterProcessRestartHint, 115) \
    NAMED(VRMsg_SetMasterProcessRestartHintResponse, 116) \
    NAMED(VRMsg_GetNamespace, 117) \
    NAMED(VRMsg_GetNamespaceResponse, 118) \
    NAMED(VRMsg_RegisterExternalWebRoot, 119) \
    NAMED(VRMsg_ChangeAppType, 120) \
    NAMED(VRMsg_ChangeAppTypeResponse, 121) \
    NAMED(VRMsg_ServiceConnect, 122) \
    NAMED(VRMsg_ServiceConnectResponse, 123) \
    NAMED(VRMsg_ZentraPrioritySet, 124) \
    NAMED(VRMsg_ShouldKillTheaterPancakeProcess, 125) \
    NAMED(VRMsg_ShouldKillTheaterPancakeProcessResponse, 126) \
    NUMBERED(VRMsg_StartDashboard, 127) \
    NUMBERED(VRMsg_StartDashboardResponse, 128) \
    NUMBERED(VRMsg_DashboardStarted, 129) \
    NUMBERED(VRMsg_ExchangeCapabilities, 132) \
    NAMED(VRMsg_RegisterExternalWebRootResponse, 133) \
    NAMED(VRMsg_ExtendActivityTimeout, 134) \
    /* Distortion, haptics and the play area */ \
    NAMED(VRMsg_ComputeDistortion, 200) \
    NAMED(VRMsg_ComputeDistortionResponse, 201) \
    NAMED(VRMsg_ComputeDistortionBatched, 202) \
    NAMED(VRMsg_ComputeDistortionBatchedResponse, 203) \
    NAMED(VRMsg_TriggerHapticPulse, 204) \
    NAMED(VRMsg_ReloadChaperone, 210) \
    NAMED(VRMsg_UpdateZeroPose, 211) \
    NAMED(VRMsg_UpdateChaperoneUniverse, 212) \
    NAMED(VRMsg_UpdateChaperoneUniverseResponse, 213) \
    /* Drivers and displays */ \
    NAMED(VRMsg_GetDriverInfo, 300) \
    NAMED(VRMsg_GetDriverInfoResponse, 301) \
    NAMED(VRMsg_GetDisplayInfo, 302) \
    NAMED(VRMsg_GetDisplayInfoResponse, 303) \
    NUMBERED(VRMsg_GetDriverDetail, 304) \
    NUMBERED(VRMsg_GetDriverDetailResponse, 305) \
    /* Tracked camera */ \
    NAMED(VRMsg_TrackedCamera_Unused1, 420) \
    NAMED(VRMsg_TrackedCamera_Unused2, 421) \
    NAMED(VRMsg_TrackedCamera_GetFormatDimensions, 424) \
    NAMED(VRMsg_TrackedCamera_GetFormatDimensionsResponse, 425) \
    NAMED(VRMsg_TrackedCamera_SetVideoStreamFormat, 426) \
    NAMED(VRMsg_TrackedCamera_SetVideoStreamFormatResponse, 427) \
    NAMED(VRMsg_TrackedCamera_GetVideoStreamFormat, 428) \
    NAMED(VRMsg_TrackedCamera_GetVideoStreamFormatResponse, 429) \
    NAMED(VRMsg_TrackedCamera_Enable, 430) \
    NAMED(VRMsg_TrackedCamera_EnableResponse, 431) \
    NAMED(VRMsg_TrackedCamera_StartVideoStream, 432) \
    NAMED(VRMsg_TrackedCamera_StartVideoStreamResponse, 433) \
    NAMED(VRMsg_TrackedCamera_StopVideoStream, 434) \
    NAMED(VRMsg_TrackedCamera_StopVideoStreamResponse, 435) \
    NAMED(VRMsg_TrackedCamera_IsVideoStreamActive, 436) \
    NAMED(VRMsg_TrackedCamera_IsVideoStreamActiveResponse, 437) \
    NAMED(VRMsg_TrackedCamera_SetAutoExposure, 440) \
    NAMED(VRMsg_TrackedCamera_SetAutoExposureResponse, 441) \
    NAMED(VRMsg_TrackedCamera_PauseVideoStream, 444) \
    NAMED(VRMsg_TrackedCamera_PauseVideoStreamResponse, 445) \
    NAMED(VRMsg_TrackedCamera_ResumeVideoStream, 446) \
    NAMED(VRMsg_TrackedCamera_ResumeVideoStreamResponse, 447) \
    NAMED(VRMsg_TrackedCamera_GetDistortion, 450) \
    NAMED(VRMsg_TrackedCamera_GetDistortionResponse, 451) \
    NAMED(VRMsg_TrackedCamera_GetProjection, 452) \
    NAMED(VRMsg_TrackedCamera_GetProjectionResponse, 453) \
    NAMED(VRMsg_TrackedCamera_SetCompatibilityMode, 458) \
    NAMED(VRMsg_TrackedCamera_SetCompatibilityModeResponse, 459) \
    NUMBERED(VRMsg_TrackedCamera_AcquireVideoStreamingService, 460) \
    NUMBERED(VRMsg_TrackedCamera_AcquireVideoStreamingServiceResponse, 461) \
    NUMBERED(VRMsg_TrackedCamera_ReleaseVideoStreamingService, 462) \
    NUMBERED(VRMsg_TrackedCamera_ReleaseVideoStreamingServiceResponse, 463) \
    NUMBERED(VRMsg_TrackedCamera_GetFrameBounds, 464) \
    NUMBERED(VRMsg_TrackedCamera_GetFrameBoundsResponse, 465) \
    NAMED(VRMsg_TrackedCamera_GetIntrinsics, 466) \
    NAMED(VRMsg_TrackedCamera_GetIntrinsicsResponse, 467) \
    /* Compositor */ \
    NAMED(VRMsg_CompositorConnect, 500) \
    NAMED(VRMsg_CompositorConnectResponse, 501) \
    NAMED(VRMsg_CompositorClearFrameBuffer, 503) \
    NAMED(VRMsg_CompositorBringToFront, 506) \
    NAMED(VRMsg_CompositorGoToBack, 507) \
    NAMED(VRMsg_CompositorQuit, 508) \
    NAMED(VRMsg_CompositorSetDashboardVisibility, 512) \
    NAMED(VRMsg_CompositorSetDashboardVisibilityResponse, 513) \
    NAMED(VRMsg_CompositorDumpImages, 519) \
    NAMED(VRMsg_CompositorHandleSystemButton, 523) \
    NAMED(VRMsg_CompositorHandleSystemButtonResponse, 524) \
    NAMED(VRMsg_CompositorRequestScreenshot, 525) \
    NAMED(VRMsg_CompositorRequestScreenshotResponse, 526) \
    NAMED(VRMsg_CompositorHookScreenshot, 527) \
    NAMED(VRMsg_CompositorHookScreenshotResponse, 528) \
    NAMED(VRMsg_CompositorGetScreenshotPropertyType, 529) \
    NAMED(VRMsg_CompositorGetScreenshotPropertyTypeResponse, 530) \
    NAMED(VRMsg_CompositorTakeStereoScreenshot, 531) \
    NAMED(VRMsg_CompositorTakeStereoScreenshotResponse, 532) \
    NAMED(VRMsg_CompositorSubmitScreenshot, 533) \
    NAMED(VRMsg_CompositorSubmitScreenshotResponse, 534) \
    NAMED(VRMsg_CompositorUpdateScreenshotProgress, 535) \
    NAMED(VRMsg_CompositorUpdateScreenshotProgressResponse, 536) \
    NAMED(VRMsg_CompositorGetScreenshotPropertyFilename, 537) \
    NAMED(VRMsg_CompositorGetScreenshotPropertyFilenameResponse, 538) \
    NAMED(VRMsg_CompositorNewSharedImage, 544) \
    NAMED(VRMsg_CompositorNewSharedImageResponse, 545) \
    NAMED(VRMsg_CompositorNewSharedBuffer, 546) \
    NAMED(VRMsg_CompositorNewSharedBufferResponse, 547) \
    NAMED(VRMsg_CompositorNewSharedSemaphore, 548) \
    NAMED(VRMsg_CompositorNewSharedSemaphoreResponse, 549) \
    NAMED(VRMsg_CompositorRefSharedResource, 550) \
    NAMED(VRMsg_CompositorRefSharedResourceResponse, 551) \
    NAMED(VRMsg_CompositorUnrefSharedResource, 552) \
    NAMED(VRMsg_CompositorUnrefSharedResourceResponse, 553) \
    NAMED(VRMsg_CompositorDumpImagesAll, 554) \
    NUMBERED(VRMsg_CompositorGetDmabufFormats, 560) \
    NUMBERED(VRMsg_CompositorGetDmabufFormatsResponse, 561) \
    NUMBERED(VRMsg_CompositorGetDmabufModifiers, 562) \
    NUMBERED(VRMsg_CompositorGetDmabufModifiersResponse, 563) \
    NUMBERED(VRMsg_CompositorImportDmaBuf, 564) \
    NUMBERED(VRMsg_CompositorImportDmaBufResponse, 565) \
    /* Driver debug requests */ \
    NAMED(VRMsg_DriverDebugRequest, 600) \
    NAMED(VRMsg_DriverDebugResponse, 601) \
    NAMED(VRMsg_DriverDebugRequestAsync, 602) \
    /* Applications */ \
    NAMED(VRMsg_GetApplicationInfo, 700) \
    NAMED(VRMsg_GetApplicationInfoResponse, 701) \
    NAMED(VRMsg_AddApplicationManifest, 702) \
    NAMED(VRMsg_AddApplicationManifestResponse, 703) \
    NAMED(VRMsg_RemoveApplicationManifest, 704) \
    NAMED(VRMsg_RemoveApplicationManifestResponse, 705) \
    NAMED(VRMsg_LaunchApplication, 706) \
    NAMED(VRMsg_LaunchApplicationResponse, 707) \
    NAMED(VRMsg_SetApplicationOptions, 708) \
    NAMED(VRMsg_SetApplicationOptionsResponse, 709) \
    NAMED(VRMsg_StartHomeAppResponse, 711) \
    NAMED(VRMsg_SetApplicationProcessId, 712) \
    NAMED(VRMsg_SetApplicationProcessIdResponse, 713) \
    NAMED(VRMsg_PerformApplicationPrelaunchCheck, 714) \
    NAMED(VRMsg_PerformApplicationPrelaunchCheckResponse, 715) \
    NAMED(VRMsg_CancelApplicationLaunch, 716) \
    NAMED(VRMsg_CancelApplicationLaunchResponse, 717) \
    NAMED(VRMsg_LaunchInternalProcess, 718) \
    NAMED(VRMsg_LaunchInternalProcessResponse, 719) \
    NAMED(VRMsg_LaunchTemplateApplication, 720) \
    NAMED(VRMsg_LaunchTemplateApplicationResponse, 721) \
    NUMBERED(VRMsg_LaunchApplicationForMimeType, 722) \
    NUMBERED(VRMsg_LaunchApplicationForMimeTypeResponse, 723) \
    NUMBERED(VRMsg_SetDefaultApplicationForMimeType, 724) \
    NUMBERED(VRMsg_SetDefaultApplicationForMimeTypeResponse, 725) \
    NUMBERED(VRMsg_GetApplicationLaunchArguments, 726) \
    NUMBERED(VRMsg_GetApplicationLaunchArgumentsResponse, 727) \
    NAMED(VRMsg_OculusSDKStart, 728) \
    /* Swap texture sets */ \
    NAMED(VRMsg_CreateSwapTextureSet, 900) \
    NAMED(VRMsg_CreateSwapTextureSetResponse, 901) \
    NAMED(VRMsg_DestroySwapTextureSet, 902) \
    /* Settings */ \
    NAMED(VRMsg_Settings_Sync, 1000) \
    NAMED(VRMsg_Settings_Sync_Response, 1001) \
    NAMED(VRMsg_Settings_SetValue_Response, 1002) \
    NAMED(VRMsg_Settings_GetBool, 1003) \
    NAMED(VRMsg_Settings_GetBool_Response, 1004) \
    NAMED(VRMsg_Settings_SetBool, 1005) \
    NAMED(VRMsg_Settings_GetNumeric, 1009) \
    NAMED(VRMsg_Settings_GetNumeric_Response, 1010) \
    NAMED(VRMsg_Settings_SetNumeric, 1011) \
    NAMED(VRMsg_Settings_GetString, 1012) \
    NAMED(VRMsg_Settings_GetString_Response, 1013) \
    NAMED(VRMsg_Settings_SetString, 1014) \
    NUMBERED(VRMsg_Settings_RemoveSection, 1015) \
    NUMBERED(VRMsg_Settings_RemoveKeyInSection, 1016) \
    NUMBERED(VRMsg_Settings_GetValueType, 1017) \
    NUMBERED(VRMsg_Settings_GetValueType_Response, 1018) \
    /* Input */ \
    NAMED(VRMsg_Input_GetOriginLocalizedName, 1100) \
    NAMED(VRMsg_Input_GetOriginLocalizedNameResponse, 1101) \
    NAMED(VRMsg_Input_GetActionBindings, 1102) \
    NAMED(VRMsg_Input_GetActionBindingsResponse, 1103) \
    NAMED(VRMsg_Input_SetActionManifestPath, 1104) \
    NAMED(VRMsg_Input_SetActionManifestPathResponse, 1105) \
    NAMED(VRMsg_Input_SetXrInputConfig, 1106) \
    NAMED(VRMsg_Input_SetXrInputConfigResponse, 1107) \
    NAMED(VRMsg_Input_GetOriginalComponentPath, 1108) \
    NAMED(VRMsg_Input_GetOriginalComponentPathResponse, 1109) \
    /* Paths */ \
    NAMED(VRMsg_Path_StringToHandle, 1200) \
    NAMED(VRMsg_Path_StringToHandleResponse, 1201) \
    NAMED(VRMsg_Path_HandleToString, 1202) \
    NAMED(VRMsg_Path_HandleToStringResponse, 1203) \
    /* Property data files */ \
    NAMED(VRMsg_WritePropertyDataToFile, 1300) \
    NAMED(VRMsg_WritePropertyDataToFileResponse, 1301) \
    /* Mailboxes */ \
    NAMED(VRMsg_ClientMailbox_RegisterMailbox, 1500) \
    NAMED(VRMsg_ClientMailbox_RegisterMailboxResponse, 1501) \
    NAMED(VRMsg_ClientMailbox_UnregisterMailbox, 1502) \
    NAMED(VRMsg_ClientMailbox_UnregisterMailboxResponse, 1503) \
    NAMED(VRMsg_ClientMailbox_SendMailboxMessage, 1504) \
    NAMED(VRMsg_ClientMailbox_SendMailboxMessageResponse, 1505) \
    NAMED(VRMsg_ClientMailbox_GetNextMessage, 1506) \
    NAMED(VRMsg_ClientMailbox_GetNextMessageResponse, 1507)
// clang-format on

/// The first field of a pipe message's header. The payload of VRMsg_X is a CVRMsg_X, unless the
/// schema's comments say otherwise; VRMsg_GetNamespaceResponse carries a raw 32-bit number.
enum VRMsgType : uint32_t {
    /// No message: nothing has arrived, or a request has no response.
    VRMsg_None = 0,
// Each enumerator gets its number explicitly, so gaps, order and removed entries do not shift the
// others: VRMsg_SetMasterProcess is 106 although the entry before it is 103. A new entry needs a
// number of its own for the same reason, as none is derived from its neighbour.
#define VR_MESSAGE_ENUMERATOR(name, number) name = number,
    // The enumeration itself accepts two names with one number. Two NAMED entries that share one
    // fail to compile only in VRMsgTypeToString, as a duplicate case; if one of them is NUMBERED,
    // nothing objects and logs show the NAMED one for both.
    VR_MESSAGE_TYPES(VR_MESSAGE_ENUMERATOR, VR_MESSAGE_ENUMERATOR)
#undef VR_MESSAGE_ENUMERATOR
};

/// The type's name for a log line. The text for a number without a name is valid until the calling
/// thread's next call.
const char* VRMsgTypeToString(uint32_t unType);
