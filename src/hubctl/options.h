#pragma once

#include "tandril/applicationenums.h"
#include "tandril/tracking.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

/// The exit code that ends the run, or nothing to go on with the next command.
using Outcome = std::optional<int>;

enum class ESettingKind { String, Float, Bool, Int };

/// The name is "section.key".
struct SettingRequest_t {
    ESettingKind eKind;
    std::string sName;
    std::string sValue; ///< For a write.
};

/// What the command line asks for. An empty text is a command that was not given.
struct Options_t {
    vr::EVRApplicationType eApplicationType = vr::VRApplication_Other;
    vr::ETrackingUniverseOrigin eOrigin = vr::TrackingUniverseStanding;
    vr::TrackedDeviceIndex_t unDevice = vr::k_unTrackedDeviceIndexInvalid;
    float flPredictionSeconds = 0;

    bool bHelp = false;
    bool bDone = false; ///< A command has already run, while the line was read.

    bool bPollInit = false;
    bool bWatchdog = false;
    bool bExitAfterOne = false;
    bool bHandleWakeup = false;
    bool bShowEvents = false;
    bool bWaitForQuit = false;

    bool bWaitForPose = false;
    bool bPollPoses = false;
    bool bFastPoses = false;
    bool bPollControllers = false;
    bool bSpamHaptics = false;
    bool bPollHmdPresent = false;

    bool bInfo = false;
    bool bDumpSensors = false;
    bool bDumpSensorsToMaya = false;
    bool bShowModels = false;
    std::string sPropertyId;

    bool bRecenter = false;
    bool bResetRoomHeight = false;
    bool bResetRoomSetup = false;
    bool bChaperoneSetupTest = false;
    bool bPrintExportLive = false;
    float flRoomHeight = 0; ///< Of the headset above the floor, in metres.
    float flRoomSizeX = 0;
    float flRoomSizeZ = 0;
    bool bGetAnchor = false;
    std::string sAnchorDescriptor;

    bool bDumpApps = false;
    bool bGameTheaterSample = false;
    std::string sPrelaunchKey;
    std::string sManifestPath;

    std::vector<SettingRequest_t> settingReads;
    std::vector<SettingRequest_t> settingWrites;

    std::string sDebugRequest;
    bool bWaitForReply = true;
    std::string sReplayFile;
    std::string sTrackingDebugMessage;
    bool bRewind = false;

    std::string sCompositorCommand;
    std::string sDockLocation;
    std::string sDockOverlayKey;
    bool bToggleTheaterStereo = false;

    bool bListOverlays = false;
    bool bWaitForDashboard = false;
    bool bTestMessageOverlay = false;
    bool bTestDisableDashboard = false;
    std::string sDashboardOverlayKey;
    std::string sNotificationText;
    std::string sFlagOverlayKey;
    int nOverlayFlagBit = -1;

    bool bPad = false;
    std::vector<std::string> padCommand; ///< The words after --pad.
};

/// Reads the arguments from left to right. A few options do their work at once.
Outcome ParseCommandLine(const std::vector<std::string>& arguments, Options_t& options);
