// The outside maker's headset driver as the server loads it from drivers/halden, with the
// stand-in runtime as the maker's service and a USB root of the test's own.

#include "haldensystem.h"

#include <sys/stat.h>

#include <chrono>

using namespace support;

namespace {

using HaldenStart = HaldenSystem;

// Runs the server once for each case, with its own mix of USB device, service, headset and
// initialization result. It then looks for the driver's own line and, where one is expected, for
// the server's refusal with the matching error.
TEST_F(HaldenStart, AFailedStartIsAHeadsetWhoseActivationFailsWithItsError) {
    struct Case_t {
        const char* pchName;
        uint16_t usProduct; ///< 0: nothing on USB.
        bool bService;
        bool bHeadset;
        OvrResult_t nInitializeResult;
        uint32_t unInitializeDelayMs;
        const char* pchRefusal; ///< Null: none.
        const char* pchLine;    ///< The driver's own line on the way.
    };
    const Case_t k_cases[] = {
        {"usb without the service", k_usRiftProduct, false, false, 0, 0,
         "UnableToConnectToOculusRuntime: "
         "VRInitError_VendorSpecific_UnableToConnectToOculusRuntime",
         "Oculus device attached but the Oculus service is uninstalled or not running."},
        {"service without the headset", k_usRiftSProduct, true, false, 0, 0,
         "OculusLinkNotEnabled: VRInitError_VendorSpecific_OculusLinkNotEnabled",
         "Oculus device attached but Oculus service does not report it."},
        {"runtime out of date", k_usRiftProduct, true, true, OvrError_LibVersion, 0,
         "OculusLinkNotEnabled: VRInitError_Driver_RuntimeOutOfDate",
         "ovr_Initialize failed with ovrErrorType -3002 - too old"},
        {"other failure", k_usRiftProduct, true, true, -1234, 0,
         "OculusLinkNotEnabled: VRInitError_Driver_Failed",
         "ovr_Initialize failed with ovrErrorType -1234 - too old"},
        {"slow start", k_usRiftProduct, true, true, 0, 2500,
         "UnableToConnectToOculusRuntime: "
         "VRInitError_VendorSpecific_UnableToConnectToOculusRuntime",
         "Timeout calling ovr_Initialize"},
        {"headset without its usb ids", 0, true, true, 0, 0, nullptr,
         "Initialized Oculus device HS0000000001"},
    };
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        // Takes away the USB device of the case before; the last case relies on this, as it plugs
        // nothing in.
        std::filesystem::remove_all(Root() + "/sys");
        if (c.usProduct)
            PlugIn(c.usProduct);
        // Every field is written in each case, also where it is false or 0, so that no setting
        // carries over from the one before.
        Control([&](HaldenControl_t& control) {
            control.bServiceRunning = c.bService;
            control.bHmdConnected = c.bHeadset;
            control.unInitializeDelayMs = c.unInitializeDelayMs;
            HaldenFailure_t& failure = control.Failure(EHaldenCall::Initialize);
            failure.nResult = c.nInitializeResult;
            // The text is set even where the result is a success. In the two cases with a failing
            // result it must come back at the end of the driver's line.
            HaldenControl_t::Copy(failure.achErrorText, "too old");
        });
        StartHalden();
        EXPECT_TRUE(WaitForServerLog(c.pchLine));
        if (c.pchRefusal) {
            EXPECT_TRUE(
                WaitForServerLog(std::string("Could not activate pending device ") + c.pchRefusal));
        }
        // With a delay of 2500 ms the driver reports its timeout and the activation is refused,
        // yet the call is still running. Its late success must show up in the log too.
        if (c.unInitializeDelayMs) { // The start goes on, and may still bring the headset.
            EXPECT_TRUE(WaitForServerLog("Initialized Oculus device HS0000000001"));
        }
        // The server is stopped before looking for a line that must be absent, as a running one
        // could still write it.
        ASSERT_TRUE(StopServer());
        if (!c.pchRefusal) {
            EXPECT_EQ(ServerLog().find("Could not activate pending device"), std::string::npos);
        }
        // Without this, the next case could find its lines in the log of this one.
        std::remove(LogPath("trackhub.txt").c_str());
    }
}

TEST_F(HaldenStart, NeitherHeadsetNorServiceIsNoDeviceAndNoWait) {
    // Nothing is plugged in either, so there is no sign of a headset at all. The driver must then
    // neither offer a device that fails nor spend time on the runtime.
    Control([](HaldenControl_t& control) { control.bServiceRunning = false; });
    StartHalden();
    ASSERT_TRUE(StopServer());
    const std::string sLog = ServerLog();
    EXPECT_EQ(sLog.find("Could not activate pending device"), std::string::npos);
    EXPECT_EQ(sLog.find("Timeout calling ovr_Initialize"), std::string::npos);
}

TEST_F(HaldenStart, TheRuntimeLogIsCutAndLeavesOutTheLostHeadsetsNoise) {
    // Longer than the 254 characters that are expected to remain in the log.
    const std::string sLong(300, 'x');
    Control([&](HaldenControl_t& control) {
        control.initializeLog[0] = {1, {}};
        HaldenControl_t::Copy(control.initializeLog[0].achText, sLong);
        control.initializeLog[1] = {k_nOvrLogLevelError, {}};
        HaldenControl_t::Copy(control.initializeLog[1].achText, "Submit returned -1003, gone");
        control.initializeLog[2] = {1, {}};
        HaldenControl_t::Copy(control.initializeLog[2].achText, "runtime line after");
        // Counts the three entries set above: the long line, the one to be left out, and a last
        // one that shows the first two have been passed.
        control.unInitializeLogCount = 3;
    });
    PlugIn(k_usRiftProduct);
    StartHalden();
    ASSERT_TRUE(WaitForServerLog("runtime line after"));
    ASSERT_TRUE(StopServer());
    const std::string sLog = ServerLog();
    // The two checks together fix the cut at exactly 254: that many characters stand before the
    // line's end, and nowhere are there 255 in a row.
    EXPECT_NE(sLog.find(std::string(254, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(sLog.find(std::string(255, 'x')), std::string::npos);
    EXPECT_EQ(sLog.find("-1003"), std::string::npos);
}

TEST_F(HaldenStart, ALibraryThatCannotBeBoundIsABadInstallWithOneDump) {
    // The service answers, but the only copy of the runtime in reach lacks its entry points.
    const std::string sBroken = BuildPath("testbin/vendor/halden_detectonly");
    UseRuntimeFrom("");
    // The broken copy comes first and the rest of PATH is kept behind it.
    SetVariable("PATH", sBroken + ":" + GetEnvironmentVariableAsString("PATH"));
    PlugIn(k_usRiftProduct);
    StartHalden();
    EXPECT_TRUE(WaitForServerLog(
        Refusal("OculusLinkNotEnabled", "VRInitError_VendorSpecific_OculusRuntimeBadInstall")));
    ASSERT_TRUE(StopServer());
    const std::string sLog = ServerLog();
    EXPECT_NE(sLog.find("ovr_Initialize failed with ovrErrorType -3022"), std::string::npos);
    // A library that was found but can't be bound is not tried again.
    EXPECT_EQ(sLog.find("second attempt"), std::string::npos);
    const std::vector<std::string> dumps = Dumps();
    // Fatal on purpose, since the next check reads the first dump and would run past an empty
    // list.
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_NE(dumps[0].find("Assert( VRInitError_VendorSpecific_OculusRuntimeBadInstall -3022 ) "
                            "src/drivers/halden/driver_halden(396)"),
              std::string::npos);
}

TEST_F(HaldenStart, NoRuntimeAnywhereIsNoService) {
    // Unlike the test above, no copy is put on PATH in its place. The refusal must therefore be
    // the one for a missing service and not the one for a bad install.
    UseRuntimeFrom("");
    PlugIn(k_usRiftProduct);
    StartHalden();
    EXPECT_TRUE(
        WaitForServerLog(Refusal("UnableToConnectToOculusRuntime",
                                 "VRInitError_VendorSpecific_UnableToConnectToOculusRuntime")));
    ASSERT_TRUE(StopServer());
    EXPECT_EQ(ServerLog().find("Session created!"), std::string::npos);
}

TEST_F(HaldenStart, ASessionOnAnotherAdapterAsksForOneRestartUntilItIsBackOnItsOwn) {
    PlugIn(k_usRiftProduct);
    StartHalden();
    ASSERT_TRUE(WaitForServerLog("Device 0 is halden.HS0000000001"));
    // Where the status app runs, the server leaves the restart to it and goes on.
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_StatusPanel), vr::VRInitError_None);
    // Runs on through both episodes, which is why it is compared with the number of the episode
    // and not with 1.
    int nRestartEvents = 0;
    const auto countEvents = [&] {
        // Polling takes events off the queue, so each one is counted once, and the waits below
        // call this on every attempt to keep the queue short.
        for (vr::VREvent_t event; vr::VRSystem()->PollNextEvent(&event, sizeof(event));)
            nRestartEvents += event.eType == vr::VREvent_RestartRequested;
    };
    const auto sessionsCreated = [&] {
        uint32_t unCount = 0;
        Control([&](HaldenControl_t& control) { unCount = control.unSessionsCreated; });
        return unCount;
    };
    uint64_t ulOwnAdapter = 0;
    Control([&](HaldenControl_t& control) { ulOwnAdapter = control.ulAdapterLuid; });
    for (int nEpisode = 1; nEpisode <= 2; ++nEpisode) {
        SCOPED_TRACE(nEpisode);
        // The display goes, and every session made anew comes up on another adapter.
        Control([&](HaldenControl_t& control) {
            // One more than its own LUID is enough to make the adapter a different one.
            control.ulAdapterLuid = ulOwnAdapter + 1;
            control.sessionStatus.bDisplayLost = true;
        });
        const uint32_t unSessions = sessionsCreated();
        // Lets at least five more sessions be made on the wrong adapter, so that a request made
        // for each session would show as several events.
        ASSERT_TRUE(WaitFor([&] {
            countEvents();
            return sessionsCreated() >= unSessions + 5;
        }));
        // The event may reach this client later than the fifth session, so it gets a wait of its
        // own.
        ASSERT_TRUE(WaitFor([&] {
            countEvents();
            return nRestartEvents >= nEpisode;
        }));
        // Back on its own adapter: a session made there ends the episode. The display comes back
        // only then, since a session on another adapter that finds its display is kept, as the
        // restart that it asked for is what moves it.
        Control([&](HaldenControl_t& control) { control.ulAdapterLuid = ulOwnAdapter; });
        ASSERT_TRUE(WaitFor([&] {
            // The server's log may not have the line yet that its event has already told of.
            const std::string sLog = ServerLog();
            const size_t unChanged = sLog.rfind("Graphics LUID changed");
            return unChanged != std::string::npos &&
                   Count(sLog.substr(unChanged), "Session created!") >= 2;
        }));
        Control([&](HaldenControl_t& control) { control.sessionStatus.bDisplayLost = false; });
        countEvents();
        // One request for each episode: the second must ask again, although the first has already
        // done so.
        EXPECT_EQ(nRestartEvents, nEpisode);
    }
    // The log has to agree with the events: one line for each of the two episodes.
    EXPECT_EQ(Count(ServerLog(), "Oculus driver requires restart for bad LUID."), 2u);
}

TEST_F(HaldenStart, TheRuntimesQuitIsPassedOnOnce) {
    PlugIn(k_usRiftProduct);
    StartHalden();
    ASSERT_TRUE(WaitForServerLog("Device 0 is halden.HS0000000001"));
    // Where the status app runs, the server leaves the quit to it and goes on.
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_StatusPanel), vr::VRInitError_None);
    int nQuits = 0;
    // Returns the running total, not just what this call found, so it can serve both as the
    // condition of a wait and as the final count.
    const auto countQuits = [&] {
        for (vr::VREvent_t event; vr::VRSystem()->PollNextEvent(&event, sizeof(event));)
            nQuits += event.eType == vr::VREvent_DriverRequestedQuit;
        return nQuits;
    };
    // The count of status reads serves as a clock: it shows that the driver has looked at the
    // session again, which a fixed sleep would not.
    const auto statusReads = [&] {
        uint32_t unReads = 0;
        Control([&](HaldenControl_t& control) { unReads = control.unSessionStatusReads; });
        return unReads;
    };
    // The flag is not taken back, so every later read of the status sees it again.
    Control([](HaldenControl_t& control) { control.sessionStatus.bShouldQuit = true; });
    ASSERT_TRUE(WaitFor([&] { return countQuits() >= 1; }));
    // Many frames later, the session still says so, and nothing more was asked.
    const uint32_t unReads = statusReads();
    ASSERT_TRUE(WaitFor([&] { return statusReads() >= unReads + 20; }));
    // After 20 or more further reads the total is still 1, so the quit is passed on when it first
    // appears and not once per read.
    EXPECT_EQ(countQuits(), 1);
    EXPECT_EQ(Count(ServerLog(), "Oculus driver requested quit."), 1u);
}

TEST_F(HaldenStart, ALostDisplayIsMadeAnewAndAsksOnceForAReconnectAfterFiveSeconds) {
    PlugIn(k_usRiftProduct);
    StartHalden();
    ASSERT_TRUE(WaitForServerLog("Device 0 is halden.HS0000000001"));
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
    std::vector<vr::EVREventType> events;
    // Keeps the three kinds of event that matter here in the order they arrive and drops all
    // others, so the lists below can be compared whole.
    const auto collect = [&] {
        for (vr::VREvent_t event; vr::VRSystem()->PollNextEvent(&event, sizeof(event));) {
            if (event.eType == vr::VREvent_InvalidateSwapTextureSets ||
                event.eType == vr::VREvent_Compositor_DisplayReconnected ||
                event.eType == vr::VREvent_Compositor_RequestDisconnectReconnect)
                events.push_back(event.eType);
        }
    };
    const auto sessionsCreated = [&] {
        uint32_t unCount = 0;
        Control([&](HaldenControl_t& control) { unCount = control.unSessionsCreated; });
        return unCount;
    };
    // Empties the queue of what the start itself has sent, which would otherwise count as an
    // answer to the loss.
    collect();
    events.clear();

    Control([](HaldenControl_t& control) { control.sessionStatus.bDisplayLost = true; });
    const auto lost = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] {
        collect();
        return !events.empty();
    }));
    // The wait ends at the first of the three kinds of event, so any of them coming before five
    // seconds fails here, not only the request.
    EXPECT_GE(std::chrono::steady_clock::now() - lost, std::chrono::seconds(5));
    const uint32_t unSessions = sessionsCreated();
    // Sessions go on being made while the display is away. After at least five more, the list must
    // still hold a single request.
    ASSERT_TRUE(WaitFor([&] {
        collect();
        return sessionsCreated() >= unSessions + 5;
    }));
    EXPECT_EQ(events, std::vector{vr::VREvent_Compositor_RequestDisconnectReconnect});

    // Drops the request, so the next comparison covers only what the display's return brings.
    events.clear();
    Control([](HaldenControl_t& control) { control.sessionStatus.bDisplayLost = false; });
    ASSERT_TRUE(WaitFor([&] {
        collect();
        return events.size() >= 2;
    }));
    // The order counts: the old textures are declared invalid before the display is reported back.
    // A further event collected by then would fail the comparison as well.
    EXPECT_EQ(events, (std::vector{vr::VREvent_InvalidateSwapTextureSets,
                                   vr::VREvent_Compositor_DisplayReconnected}));
}

TEST_F(HaldenStart, TheHeadsetNamesItsMakerModelAndIconsOfItsFamily) {
    Control([](HaldenControl_t& control) {
        control.hmdDesc.nType = OvrHmd_RiftS;
        // A zero first character makes the product name empty, so the model has to be put together
        // from numbers. The product id 0x186 is the 390 in the expected text.
        control.hmdDesc.achProductName[0] = 0;
        control.hmdDesc.nProductId = 0x186;
    });
    PlugIn(k_usRiftSProduct);
    StartHalden();
    ASSERT_TRUE(WaitForServerLog("Device 0 is halden.HS0000000001"));
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
    const vr::CPropertyAccessor properties(static_cast<vr::IVRProperties*>(
        vr::VR_GetGenericInterface(vr::IVRProperties_Version, nullptr)));
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(0);
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_ManufacturerName_String), "Oculus");
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_ModelNumber_String), "Unknown(10291, 390)");
    const std::string sIcon =
        properties.GetString(ulHeadset, vr::Prop_NamedIconPathDeviceReady_String);
    // The property holds a path with the driver's name in braces. The check after it looks for the
    // same file in the driver's resources folder, so a renamed icon is noticed.
    EXPECT_EQ(sIcon, "{halden}/icons/rifts_headset_ready.png");
    EXPECT_TRUE(std::filesystem::is_regular_file(
        RuntimePath("drivers/halden/resources/icons/rifts_headset_ready.png")));
}

TEST_F(HaldenStart, ARuntimeOnlyInTheInstallFolderIsAddedToThePathAndStarts) {
    const std::string sInstall = Root() + "/opt/Oculus/Support/oculus-runtime";
    std::filesystem::create_directories(sInstall);
    // Sets each folder on the way, since the umask decides the modes that create_directories
    // leaves, and a folder writable by others is not accepted by the search.
    for (const std::string& sFolder :
         {Root() + "/opt", Root() + "/opt/Oculus", Root() + "/opt/Oculus/Support", sInstall})
        ASSERT_EQ(chmod(sFolder.c_str(), 0755), 0);
    std::filesystem::copy_file(BuildPath("testbin/vendor/halden/") + k_pchRuntimeFile,
                               sInstall + "/" + k_pchRuntimeFile);
    ASSERT_EQ(chmod((sInstall + "/" + k_pchRuntimeFile).c_str(), 0755), 0);
    // Leaves the install folder as the one place where the runtime can be found.
    UseRuntimeFrom("");
    PlugIn(k_usRiftProduct);
    StartHalden();
    // The first attempt has to fail with -3001 before the install folder comes into play. The next
    // line shows that a later attempt succeeded.
    EXPECT_TRUE(WaitForServerLog("ovr_Initialize failed with ovrErrorType -3001"));
    EXPECT_TRUE(WaitForServerLog("Initialized Oculus device HS0000000001"));
    ASSERT_TRUE(StopServer());
    const std::string sLog = ServerLog();
    // The first failure must leave no trace beyond its own line: no failed second attempt, no
    // refused device and no dump.
    EXPECT_EQ(sLog.find("second attempt failed"), std::string::npos);
    EXPECT_EQ(sLog.find("Could not activate pending device"), std::string::npos);
    EXPECT_TRUE(Dumps().empty());
}

} // namespace
