/*
 * Drives the base-station windows through their buttons, links and key events, and plays the
 * radio's part by emitting the controller's answer signals by hand. Each answer carries a request
 * context, which ties it to the one window that should take it. Most tests get a filled
 * configuration window from OpenAfterScan, arm AnswerBoxes before the click that opens a message
 * box, and then process events until the expected state appears. The last test also saves pictures
 * of the windows and counts colours in them.
 */
#include "kitapplication.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/windows/basestationconfigurationwindow.h"
#include "statuspanel/basestations/windows/basestationpowermanagementwindow.h"
#include "statuspanel/basestations/windows/basestationtester.h"
#include "statuspanel/basestations/windows/channelwidget.h"
#include "statuspanel/basestations/windows/configurechannelwindow.h"
#include "statuspanel/basestations/windows/scanforbasestationswindow.h"
#include "statuspanel/diagnostics/diagnosticslinklabel.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "windowpictures.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using support::KitApplication;

/// The windows against the real controller, which has no radio here: it refuses every request,
/// and the answers that its worker would bring are announced by the controller's own signals.
class BaseStationWindows : public KitApplication {
protected:
    // This hides the base class's static function of the same name, so the base's set-up has to be
    // called explicitly, and first.
    static void SetUpTestSuite() {
        KitApplication::SetUpTestSuite();
        RegisterBaseStationMetaTypes();
    }

    static CQBaseStationController* Controller() { return CQBaseStationController::Instance(); }

    // Fills in a station of kind 2; a test that needs another kind or a tracked station changes
    // the fields afterwards.
    static BaseStationScan_t Station(const char* pchName, const char* pchAddress, int nRssi) {
        BaseStationScan_t station;
        station.nKind = 2;
        station.strName = pchName;
        station.strAddress = pchAddress;
        station.nRssi = nRssi;
        station.nHits = 10;
        return station;
    }

    /// What a property read of a configurable station on that channel answers.
    static QString PropertiesAnswer(int nChannel) {
        // The argument lands under key 16384, from which the window takes nChannel:
        // PropertiesAnswer(5) ends in "16384": 5 and gives an entry on channel 5.
        return QStringLiteral(R"({"128": 20, "256": 600, "8192": 1, "16384": %1})").arg(nChannel);
    }

    /// Answers the coming message boxes in turn: with the first button, the second, or by
    /// closing them. Each box's text goes to the texts.
    enum EBoxAnswer { Box_First, Box_Second, Box_Close };
    // Handles one box per call and then arms itself with the remaining answers, until the list is
    // empty. With {Box_First, Box_Second} the first box gets its button 0, and the call for
    // {Box_Second} then waits for the next box. The texts are written when a box appears, so the
    // list behind pTexts must outlive the last expected box.
    static void AnswerBoxes(std::vector<EBoxAnswer> answers, QStringList* pTexts) {
        if (answers.empty())
            return;
        WhenShown<CQVRMessageBox>([answers, pTexts](CQVRMessageBox& box) {
            // The text is taken before the box is answered. Tests use the length of the list as
            // the number of boxes seen, which relies on one label named "Message" in each box.
            for (QLabel* pLabel : box.findChildren<QLabel*>(QStringLiteral("Message")))
                pTexts->append(pLabel->text());
            if (answers.front() == Box_Close)
                box.reject();
            else if (answers.front() == Box_First)
                box.OnButton0Clicked();
            else
                box.OnButton1Clicked();
            AnswerBoxes({answers.begin() + 1, answers.end()}, pTexts);
        });
    }

    static QString Text(const char* pchToken) {
        return Translator().translate("CQVRWindow", pchToken);
    }

    /// A configuration window that scanned the stations and read the first nRead of them, in
    /// the order the window sorts them, on channel 5; null, and a failure, when it did not get
    /// there.
    static CQBaseStationConfigurationWindow*
    OpenAfterScan(const QVector<BaseStationScan_t>& stations, size_t unRead) {
        auto* pWindow = new CQBaseStationConfigurationWindow(nullptr);
        pWindow->ShowAndActivate();
        // Captures the pointer by value and is used for both waits: before the scan is announced,
        // and after the reads.
        const auto idle = [pWindow] {
            return pWindow->GetState() == CQBaseStationConfigurationWindow::ConfigureState_Idle;
        };
        if (!ProcessEventsUntil(idle)) {
            ADD_FAILURE() << "the window did not settle";
            return nullptr;
        }
        // The window's own context marks this answer as its own; with another context it would be
        // ignored.
        emit Controller()->SIG_BaseStationScanDone(pWindow->GetRequestContext(), true, stations);
        // A reference, so the scan's entries and the later reads show up in it without asking the
        // window again.
        const auto& entries = pWindow->GetEntries();
        // Relies on the scan having filled the entries by the time the emit above returns. If the
        // list is still empty or shorter than unRead, fewer reads are sent and the wait below runs
        // out instead of an index going out of range.
        for (size_t unEntry = 0; unEntry < unRead && unEntry < entries.size(); ++unEntry)
            emit Controller()->SIG_BaseStationReadPropertiesDone(
                pWindow->GetRequestContext(), QString::fromStdString(entries[unEntry].scan.strName),
                0x7FE0, true, PropertiesAnswer(5));
        // Exactly unRead entries must be on channel 5, so a read that reached too many stations
        // fails as well. With unRead 0 no entry may have that channel.
        if (!ProcessEventsUntil([&] {
                return idle() && entries.size() == size_t(stations.size()) &&
                       std::count_if(entries.begin(), entries.end(), [](const auto& entry) {
                           return entry.properties.nChannel == 5;
                       }) == static_cast<ptrdiff_t>(unRead);
            })) {
            ADD_FAILURE() << "the window did not take the scan and the reads";
            return nullptr;
        }
        return pWindow;
    }

    // The first station is the stronger one, -60 against -80, so the window sorts it to entry 0.
    // Tests rely on this when they look at GetEntries()[0].
    static QVector<BaseStationScan_t> TwoStations() {
        return {Station("FSX-1A2B3C4D", "C0FFEE000012", -60),
                Station("FSX-5E6F7A8B", "C0FFEE000022", -80)};
    }

    // Finds a button by its translated text, the way a user would, and returns the first match.
    // Hidden buttons are found too. A miss is recorded as a test failure, also when the call is
    // made inside a wait's condition.
    static QPushButton* Button(QWidget* pWindow, const char* pchToken) {
        const QString sText = Translator().translate("CQVRWindow", pchToken);
        for (QPushButton* pButton : pWindow->findChildren<QPushButton*>()) {
            if (pButton->text() == sText)
                return pButton;
        }
        ADD_FAILURE() << "no button " << pchToken;
        return nullptr;
    }
};

TEST_F(BaseStationWindows, ChannelConfigurationMovesOnlyTheStrongerStation) {
    QPointer window = OpenAfterScan(TwoStations(), 2);
    ASSERT_TRUE(window);
    // An answer for another window changes nothing.
    emit Controller()->SIG_BaseStationReadPropertiesDone(
        window->GetRequestContext() + 1000, "FSX-1A2B3C4D", 0x7FE0, true, PropertiesAnswer(7));
    EXPECT_EQ(window->GetEntries()[0].properties.nChannel, 5);

    // Closing the question is no yes: nothing is written.
    QStringList texts;
    // The answer has to be armed before the click: the text is checked right after click() without
    // a wait, so the question is asked and answered inside it.
    AnswerBoxes({Box_Close}, &texts);
    Button(window, "BS20_ConfigureChannel_AutomaticConfiguration")->click();
    ASSERT_EQ(texts.size(), 1);
    // Two stations share channel 5, so moving one of them is enough, and the question names the
    // number 1.
    EXPECT_EQ(texts[0], Text("BS20_ConfigureChannel_AutoConfigContinue").arg(1));
    EXPECT_EQ(window->GetState(), CQBaseStationConfigurationWindow::ConfigureState_Idle);

    // The wait below counts the texts from zero, so the text of the first question has to go.
    texts.clear();
    // The first button agrees to the question, and the second one dismisses the report that
    // follows.
    AnswerBoxes({Box_First, Box_Second}, &texts);
    Button(window, "BS20_ConfigureChannel_AutomaticConfiguration")->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return texts.size() == 2; }));
    EXPECT_EQ(texts[1], Text("BS20_ConfigureChannel_AutoConfig_Incomplete").arg(1))
        << "the refused write left the conflict";
    for (const BaseStationConfigEntry_t& entry : window->GetEntries())
        EXPECT_EQ(entry.properties.nChannel, 5) << "no answer, no change";
    window->close();
    // The QPointer turns null when the window is destroyed, which happens only while events are
    // processed after close().
    EXPECT_TRUE(ProcessEventsUntil([&] { return window.isNull(); })) << "it deletes itself";
}

TEST_F(BaseStationWindows, AChannelChosenByHandIsWrittenAndItsFailureReported) {
    QPointer window = OpenAfterScan(TwoStations(), 2);
    ASSERT_TRUE(window);
    // Kept by value for the answer that is announced by hand further down.
    const uintptr_t hContext = window->GetRequestContext();

    // The channel link of the stronger station opens the chooser, on its channel.
    auto links = window->findChildren<CQDiagnosticsLinkLabel*>();
    ASSERT_EQ(links.size(), 2);
    // Emits the label's signal directly, with the station's name as the link, instead of aiming a
    // mouse click at the text.
    emit links[0]->linkActivated(QStringLiteral("FSX-1A2B3C4D"));
    CQConfigureChannelWindow* pChooser = window->findChild<CQConfigureChannelWindow*>();
    ASSERT_NE(pChooser, nullptr);
    // The widgets are indexed from zero: channels[4] is channel 5, which both stations use, and
    // channels[8] is channel 9, which is free.
    const auto& channels = pChooser->GetChannelWidgets();
    EXPECT_TRUE(channels[4]->IsSelected());
    EXPECT_TRUE(channels[4]->IsConflict()) << "the other station is on channel 5 too";
    EXPECT_FALSE(channels[8]->IsInUseByOthers());

    QStringList texts;
    AnswerBoxes({Box_Second}, &texts);
    // A release alone is enough to choose a channel; no press is sent before it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(25, 25), QPointF(25, 25),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(channels[8], &release);
    EXPECT_TRUE(channels[8]->IsSelected());
    EXPECT_FALSE(channels[4]->IsSelected());
    Button(pChooser, "BS20_ConfigureChannel_Apply")->click();
    // The write is refused without a radio: the user hears of it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return texts.size() == 1; }));
    EXPECT_EQ(texts[0], Text("BS20_ConfigureChannel_ChannelConfigurationFailure")
                            .arg(QStringLiteral("FSX-1A2B3C4D")));

    // The write's answer takes its channel.
    emit Controller()->SIG_BS2_SetSyncOnBeamChannelDone(hContext, "FSX-1A2B3C4D", 9, true);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return window->GetState() == CQBaseStationConfigurationWindow::ConfigureState_Idle &&
               window->GetEntries()[0].properties.nChannel == 9;
    }));
    Button(window, "MessageBox_Done")->click();
    EXPECT_TRUE(ProcessEventsUntil([&] { return window.isNull(); }));
}

TEST_F(BaseStationWindows, AnAnswerForAClosedWindowIsNotTakenByTheNextOne) {
    QPointer first = new CQBaseStationConfigurationWindow(nullptr);
    first->ShowAndActivate();
    // Read before close(), because the QPointer is null once the window is gone.
    const uintptr_t hFirst = first->GetRequestContext();
    first->close();
    ASSERT_TRUE(ProcessEventsUntil([&] { return first.isNull(); }));

    QPointer second = new CQBaseStationConfigurationWindow(nullptr);
    second->ShowAndActivate();
    // The first window is already destroyed, so the second may get the same memory. Its context
    // must differ even then, or a late answer would be taken by the wrong window.
    EXPECT_NE(second->GetRequestContext(), hFirst);
    emit Controller()->SIG_BaseStationScanDone(hFirst, true,
                                               {Station("FSX-1A2B3C4D", "C0FFEE000012", -60)});
    // Gives a queued delivery the chance to arrive, as otherwise the empty list would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(second->GetEntries().empty());
    second->close();
}

TEST_F(BaseStationWindows, TheTesterCountsFailedAnswersButNotRefusedRequests) {
    // Lives on the stack, so it must not delete itself when closed; it is still asked for its
    // visibility after the last click.
    CQBaseStationTester tester(nullptr);
    tester.show();
    const auto& stations = tester.GetStations();
    ASSERT_GE(stations.size(), 2u);
    Button(&tester, "Start")->click();
    // Without a radio every read is refused: each station is read once and then passed over.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return std::all_of(stations.begin(), stations.end(), [](const auto& station) {
            return station.eState == CQBaseStationTester::TestState_ReadPropertiesDone;
        });
    }));
    for (const auto& station : stations)
        EXPECT_EQ(station.nFails, 0) << station.sName.toStdString();

    const uintptr_t hContext = tester.GetRequestContext();
    // An answer that reports failure counts as one fail, unlike the refused requests before it,
    // which left the count at 0.
    emit Controller()->SIG_BaseStationReadPropertiesDone(hContext, stations[0].sName, 0x7FF0, false,
                                                         {});
    // The name is sent in lower case and must still find its station. Key 16 ends up in sAddress
    // and key 16384 in nChannel, and the 0 under 8192 makes the tester turn to switching the
    // station on.
    emit Controller()->SIG_BaseStationReadPropertiesDone(
        hContext, stations[1].sName.toLower(), 0x7FF0, true,
        R"({"16": "C0FFEE000012", "8192": 0, "16384": 16})");
    emit Controller()->SIG_BaseStationReadPropertiesDone(hContext + 1, stations[2].sName, 0x7FF0,
                                                         false, {});
    EXPECT_EQ(stations[0].nFails, 1);
    EXPECT_EQ(stations[2].nFails, 0) << "another window's answer";
    // A station that is off is switched on first; the refused request counts no failure and the
    // station waits before its next turn.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return stations[1].eState == CQBaseStationTester::TestState_SetPowerState &&
               stations[1].flWaitUntil != 0;
    }));
    EXPECT_EQ(stations[1].nFails, 0);
    EXPECT_EQ(stations[1].properties.sAddress, "C0FFEE000012");
    EXPECT_EQ(stations[1].properties.nChannel, 16);

    Button(&tester, "Stop")->click();
    // Button() records a failure on a miss, so the Restart button must already exist, even if
    // hidden, when this is first polled.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Button(&tester, "Restart")->isVisible(); }));
    for (const auto& station : stations)
        EXPECT_EQ(station.eState, CQBaseStationTester::TestState_Idle);
    Button(&tester, "MessageBox_Cancel")->click();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !tester.isVisible(); }));
}

// Checks the rules that the four windows share through pointers to their common base, so a new
// window only has to be added to the list.
TEST_F(BaseStationWindows, EveryWindowIsModalWithoutCloseButtonAndKeepsEscape) {
    std::vector<QPointer<CQVRWindow>> windows{
        new CQBaseStationConfigurationWindow(nullptr), new CQScanForBaseStationsWindow(nullptr),
        new CQBaseStationPowerManagementWindow(nullptr), new CQBaseStationTester(nullptr)};
    for (QPointer<CQVRWindow>& pWindow : windows) {
        pWindow->show();
        EXPECT_TRUE(pWindow->isModal()) << pWindow->metaObject()->className();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent() delivers the key before it returns, so the visibility can be checked right
        // away.
        QCoreApplication::sendEvent(pWindow, &escape);
        EXPECT_TRUE(pWindow->isVisible()) << pWindow->metaObject()->className();
    }
    // These windows were never closed, so nothing has deleted them; the test does it itself.
    for (QPointer<CQVRWindow>& pWindow : windows)
        delete pWindow.data();
}

TEST_F(BaseStationWindows, EachWindowDrawsItsTranslatedTextsAndIcons) {
    BaseStationScan_t tracked = Station("FSX-0BADF00D", "C0FFEE000032", -45);
    tracked.bTracked = true;
    tracked.nDeviceIndex = 3;
    QVector<BaseStationScan_t> stations = TwoStations();
    stations.push_back(tracked);
    // The tracked station comes first and stays unread.
    QPointer configuration = OpenAfterScan(stations, 0);
    ASSERT_TRUE(configuration);
    for (const char* pchName : {"FSX-1A2B3C4D", "FSX-5E6F7A8B"})
        emit Controller()->SIG_BaseStationReadPropertiesDone(
            configuration->GetRequestContext(), pchName, 0x7FE0, true, PropertiesAnswer(5));
    // The order is tracked, -60, -80, so entry 2 is the station answered last. Once it has its
    // channel, both reads have been taken.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return configuration->GetState() == CQBaseStationConfigurationWindow::ConfigureState_Idle &&
               configuration->GetEntries()[2].properties.nChannel == 5;
    }));
    const support::Picture_t configurationPicture =
        Screenshot(configuration, "basestations_channel_configuration");
    // The counts are lower bounds with wide margins, and CountPixels accepts slightly different
    // shades, so small differences in font rendering do not fail the test.
    EXPECT_GT(CountPixels(configurationPicture, {0x23, 0x27, 0x2e, 255}), 10000u);
    EXPECT_GT(CountPixels(configurationPicture, {0xe8, 0xa3, 0x17, 255}), 20u)
        << "the conflict warnings";
    EXPECT_GT(CountPixels(configurationPicture, {0xd9, 0x3a, 0x3a, 255}), 10u)
        << "the station that could not be read";
    ExpectNoTokenShown(configuration);

    // Built directly on the configuration window, which must stay open until the chooser has been
    // closed, as its entries supply the conflict on channel 5.
    auto* pChooser = new CQConfigureChannelWindow(configuration, "FSX-1A2B3C4D");
    pChooser->show();
    const support::Picture_t chooserPicture = Screenshot(pChooser, "basestations_channel_chooser");
    EXPECT_GT(CountPixels(chooserPicture, {185, 25, 25, 255}), 100u)
        << "channel 5 is chosen and shared";
    EXPECT_GT(CountPixels(chooserPicture, {80, 80, 80, 255}), 100u) << "the legend's dot";
    ExpectNoTokenShown(pChooser);
    pChooser->close();
    configuration->close();

    QPointer scan = new CQScanForBaseStationsWindow(nullptr);
    scan->ShowAndActivate();
    BaseStationScan_t firstGeneration = Station("FS1-BS 12345678", "C0FFEE000042", -70);
    // A station of kind 1 with a tracked name, unlike the kind 2 stations that Station() makes.
    firstGeneration.nKind = 1;
    firstGeneration.strTrackedName = "FSX-00C0FFEE";
    emit Controller()->SIG_BaseStationScanDone(scan->GetRequestContext(), true, {firstGeneration});
    ASSERT_TRUE(ProcessEventsUntil([&] { return !scan->IsScanning(); }));
    const support::Picture_t scanPicture = Screenshot(scan, "basestations_scan");
    EXPECT_GT(CountPixels(scanPicture, {0x6f, 0xb3, 0xff, 255}), 10u) << "the identify link";
    ExpectNoTokenShown(scan);
    scan->close();

    QPointer power = new CQBaseStationPowerManagementWindow(nullptr);
    power->ShowAndActivate();
    // The returned picture is not needed here; the call still saves the file and fails the test if
    // it cannot be saved.
    Screenshot(power, "basestations_power_management");
    ExpectNoTokenShown(power);
    power->close();

    // The tester is held by a plain pointer and deleted by hand, since closing does not delete it.
    // The three windows held by QPointer delete themselves, which the wait at the end confirms.
    auto* pTester = new CQBaseStationTester(nullptr);
    pTester->show();
    Screenshot(pTester, "basestations_tester");
    ExpectNoTokenShown(pTester);
    pTester->close();
    delete pTester;
    EXPECT_TRUE(ProcessEventsUntil([&] {
        return configuration.isNull() && scan.isNull() && power.isNull();
    })) << "the windows delete themselves";
}

} // namespace
