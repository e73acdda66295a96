#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "urlhandlerfixture.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcore/json.h"

#include "support/mailboxhere.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaMethod>

namespace {

using support::KitApplication;
using URLHandler = support::URLHandlerTest;

// Fixed words match whatever their capitals, yet the application key in runapp/Tandril.Tool.X must
// arrive unchanged. QUrl lowers the scheme and host by itself but leaves the path alone, so
// matching /Enable is the handler's own work.
TEST_F(URLHandler, CommandsCallTheControllersOperations) {
    struct Case_t {
        const char* pchUrl;
        QStringList expected;
    };
    // An empty list means that a known command must call nothing for this path, as with
    // directmode/sideways. A missing or non-numeric index becomes 0, so index=x gives
    // IdentifyController(0). The order of calls counts: the two pages below basestation call the
    // settings action first and then their own operation.
    const Case_t k_cases[] = {
        {"STATUSPANEL://DirectMode/Enable", {"ChangeDirectMode(true,true)"}},
        {"statuspanel://directmode/disable-noui", {"ChangeDirectMode(false,false)"}},
        {"statuspanel://directmode/sideways", {}},
        {"statuspanel://runapp/Tandril.Tool.X", {"LaunchApplicationByKey(Tandril.Tool.X,false)"}},
        {"statuspanel://identifycontroller?index=3", {"IdentifyController(3)"}},
        {"statuspanel://identifycontroller", {"IdentifyController(0)"}},
        {"statuspanel://identifycontroller?index=x", {"IdentifyController(0)"}},
        {"statuspanel://calibratetrackpad?index=2", {"CalibrateControllerTrackpad(2)"}},
        {"statuspanel://open/Status", {"OnStatusAction()"}},
        {"statuspanel://open/settings/bluetooth", {"OnBluetoothSettingsAction()"}},
        {"statuspanel://open/settings/basestation", {"OnBaseStationSettingsAction()"}},
        {"statuspanel://open/settings/basestation/configurechannels",
         {"OnBaseStationSettingsAction()", "OpenConfigureBaseStations()"}},
        {"statuspanel://open/settings/basestation/recovery",
         {"OnBaseStationSettingsAction()", "OpenContinueBaseStationUpdate()"}},
        {"statuspanel://open/nowhere", {}},
        {"statuspanel://play/next", {"OnPlaylistPlayerNext()"}},
        {"statuspanel://play/anything", {"OnRunPlaylistPlayerAction()"}},
        {"statuspanel://quit", {"RequestSystemShutdown()"}},
        {"statuspanel://safemode/enable", {"OnEnableSafeMode()"}},
        {"statuspanel://refreshrate/switch", {"OnSwitchRefreshRate()"}},
        {"statuspanel://openxr/makedefault", {"OnSetAsDefaultXrRuntime()"}},
        {"statuspanel://restartsystem", {"RestartSystem(,,)"}},
        {"statuspanel://resetsetup/ui", {"ResetCompleteSetup(true)"}},
        {"statuspanel://setup-runroomsetup", {"IsFirstSetupUIShown()", "OnSetupCompleted()"}},
        {"statuspanel://lumetra/stop", {"OnStopLumetraAction()"}},
        {"statuspanel://resetsurpressedwarnings", {"RefreshStatusWindowAlerts()"}},
    };
    for (const Case_t& testCase : k_cases) {
        Open(testCase.pchUrl);
        EXPECT_EQ(m_controller.TakeCalls(), testCase.expected) << testCase.pchUrl;
    }
}

TEST_F(URLHandler, APlaylistLinkLoadsItsFileAndPlaysItUnshownOnlyWhenAskedToAutoplay) {
    const std::string sPlaylist = TempPath("demo.vrpl");
    CQVRPlaylistController* pPlaylists = CQVRPlaylistController::Instance();
    // The links need a real playlist file to load, so a new one is saved first. The ASSERT ends
    // the test if that fails, since the rows would then say nothing about the links.
    pPlaylists->NewPlaylist();
    ASSERT_TRUE(pPlaylists->SavePlaylist(QString::fromStdString(sPlaylist)));
    const QStringList autoplay{"ShowPlaylistPlayer(false)", "OnPlaylistPlayerGotoFirst()"};
    struct Case_t {
        std::string sQuery;
        QStringList expected;
    };
    // autoplay takes the word true in any capitals but not 1, and the parameters may come in
    // either order. Without autoplay the controller gets no call, even though the file loads.
    const Case_t k_cases[] = {
        {"filename=" + sPlaylist, {}},
        {"filename=" + sPlaylist + "&autoplay=TRUE", autoplay},
        {"autoplay=true&filename=" + sPlaylist, autoplay},
        {"filename=" + sPlaylist + "&autoplay=1", {}},
        {"filename=" + TempPath("missing.vrpl") + "&autoplay=true", {}},
    };
    for (const Case_t& testCase : k_cases) {
        SCOPED_TRACE(testCase.sQuery);
        // A capture for each row keeps the messages of one link out of the checks of the next.
        support::CLogCapture log;
        Open(("statuspanel://playlist?" + testCase.sQuery).c_str());
        EXPECT_EQ(m_controller.TakeCalls(), testCase.expected);
        EXPECT_EQ(log.Contains("Autoplaying loaded playlist"), !testCase.expected.isEmpty());
        // Loading missing.vrpl fails, and its autoplay=true must then play nothing; the row is
        // recognised by its query.
        EXPECT_EQ(log.Contains("failed."), testCase.sQuery.find("missing") != std::string::npos);
    }
}

// Commands are opened bare, without path or query, so those that take arguments must also cope
// with having none. Walking the handler's own table covers a newly added command without a change
// here.
TEST_F(URLHandler, EveryCommandOfTheTableRunsAndFindsItsOperations) {
    for (const auto& command : CQStatusPanelURLHandler::GetCommands()) {
        // It connects to the runtime, which would start a server.
        if (std::string_view(command.pchCommand) == "reconnecttrackhub")
            continue;
        support::CLogCapture log;
        Open(("statuspanel://" + std::string(command.pchCommand)).c_str());
        EXPECT_FALSE(log.Contains("Unknown URL called")) << command.pchCommand;
        EXPECT_FALSE(log.Contains("has no operation")) << command.pchCommand;
    }
}

TEST_F(URLHandler, WarningLinksRaiseAndDismissTheWarningThatTheirPathNames) {
    struct Case_t {
        const char* pchPath;
        EDismissableWarning eWarning;
    };
    // Without a runtime the dismissal is not kept; it still takes the warning away.
    const Case_t k_cases[] = {
        {"/WindowsAeroDisabled", DismissableWarning_WindowsAeroDisabled},
        {"/windows8", DismissableWarning_Windows8},
        {"/DISPLAYINEXTENDEDMODE", DismissableWarning_DisplayInExtendedMode},
    };
    // One status controller serves the whole process, so each row dismisses the warning it raised
    // and leaves nothing behind for later tests.
    CQVRStatusController& status = *CQVRStatusController::Instance();
    for (const Case_t& testCase : k_cases) {
        const std::string sPath = testCase.pchPath;
        Open(("statuspanel://adddismissablewarning" + sPath).c_str());
        EXPECT_TRUE(status.IsDismissableWarningActive(testCase.eWarning)) << sPath;
        Open(("statuspanel://ignoredismissablewarning" + sPath).c_str());
        EXPECT_FALSE(status.IsDismissableWarningActive(testCase.eWarning)) << sPath;
    }
    // The mask is compared with its earlier value, not with zero, because other tests may have
    // left warnings active. WindowsAero is merely the beginning of WindowsAeroDisabled and must
    // not match it.
    const quint64 ulBefore = status.GetActiveDismissableWarningMask();
    Open("statuspanel://adddismissablewarning/WindowsAero");
    Open("statuspanel://adddismissablewarning/MissedFrames");
    EXPECT_EQ(status.GetActiveDismissableWarningMask(), ulBefore);
}

// Operations are named by strings, so the compiler does not notice when a method is renamed or its
// parameters change. The meta-objects are static, which is why no fixture or application is
// needed.
TEST(URLHandlerOperations, TheControllerOffersEveryOperationThatCommandsCall) {
    for (const char* pchOperation : CQStatusPanelURLHandler::GetControllerOperations()) {
        // indexOfMethod compares normalized signatures, so a stray space in the handler's text
        // would otherwise look like a missing method.
        const QByteArray signature = QMetaObject::normalizedSignature(pchOperation);
        EXPECT_NE(CQStatusPanelController::staticMetaObject.indexOfMethod(signature), -1)
            << pchOperation;
        // The recorder must offer the same methods, or the tests that use it would exercise a
        // different set than the real controller has.
        EXPECT_NE(CQRecordingController::staticMetaObject.indexOfMethod(signature), -1)
            << pchOperation;
    }
}

TEST_F(URLHandler, AnUnknownCommandIsLoggedAndShowsItsBox) {
    support::CLogCapture log;
    QStringList texts;
    // The callback is registered before the link is opened so that it meets the box as it appears.
    // It copies the label texts first and then closes the box with reject.
    KitApplication::WhenShown<CQVRMessageBox>([&texts](CQVRMessageBox& box) {
        for (const QLabel* pLabel : box.findChildren<QLabel*>())
            texts.push_back(pLabel->text());
        box.reject();
    });
    Open("statuspanel://nosuchcommand/at/all");
    EXPECT_TRUE(log.Contains("Unknown URL called"));
    const QString sTitle = QCoreApplication::translate("", "Info_UnknownURL_Title");
    // translate returns the key itself when no translation is loaded. Without this check the next
    // one could pass on a box that shows the bare key.
    EXPECT_NE(sTitle, QStringLiteral("Info_UnknownURL_Title"));
    EXPECT_TRUE(texts.contains(sTitle)) << texts.join(" | ").toStdString();
    EXPECT_TRUE(m_controller.TakeCalls().isEmpty());
}

TEST_F(URLHandler, DebugCommandsReachTheCompositorsMailbox) {
    CVRMailboxServer server(m_pathManager);
    support::ServeMailboxHere(server);
    // The test registers under the compositor's mailbox name and so receives what the handler
    // sends there. It has to register before the link is opened, for the message to find its
    // receiver.
    CVRMailbox compositor;
    ASSERT_EQ(compositor.Register("scenemixer_mailbox"), vr::VRMailboxError_None);

    // The path becomes the message's type and the query its members: frames=3 arrives as the
    // string "3", not as a number, and x, which has no value, is left out.
    Open("statuspanel://debugcommands/gpu_profiler_capture?frames=3&x");
    Json::Value message;
    ASSERT_EQ(compositor.GetNextMessage(message), vr::VRMailboxError_None);
    Json::Value expected(Json::objectValue);
    expected["type"] = "gpu_profiler_capture";
    expected["frames"] = "3";
    EXPECT_EQ(message, expected) << Json_ToStyledString(message);

    // Both calls run while the server still exists, as it is destroyed only at the end of the
    // scope.
    compositor.Unregister();
    ClearInterfaceContext();
}

} // namespace
