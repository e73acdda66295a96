// The status window's widgets on the offscreen platform, with the status app's content: the
// battery label's pictures and text, where floating frames go, and the dismissable warning's
// choice among active warnings and its Dismiss button.

#include "statuswindowcontent.h"

#include "statuspanel/window/statuscodes.h"
#include "statuspanel/window/statuswindowwidgets/basestatusentry.h"
#include "statuspanel/window/statuswindowwidgets/batterylabel.h"
#include "statuspanel/window/statuswindowwidgets/dismissablewarningentry.h"
#include "statuspanel/window/statuswindowwidgets/popovertexts.h"
#include "statuspanel/window/statuswindowwidgets/statusdismissablewarning.h"
#include "statuspanel/window/statuswindowwidgets/statusframeplacement.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/weblinks.h"
#include "support/screentexts/screentexts.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

using namespace support;

// Warnings are put into the controller's store, and a frame reads them back from there when it is
// rebuilt, so those tests pass no warnings to the frame itself. The store hangs on the single
// controller instance and outlives a test, which is why the fixture resets it before and after
// each one. The battery label, the placement functions and the popover's texts depend on their
// arguments alone and are checked against tables of values with their edges. Texts come from the
// translator that the base fixture loads.
constexpr EDismissableWarning k_missedFrames = EDismissableWarning{1} << 5;
// Each warning is one bit, and these are written out by position. If a position changes in the
// product, the tests add a different warning from the one they are named for.
constexpr EDismissableWarning k_unknownHardware = EDismissableWarning{1} << 13;
constexpr EDismissableWarning k_runTutorialAgain = EDismissableWarning{1} << 0;
constexpr EDismissableWarning k_channelConflict = EDismissableWarning{1} << 22;
constexpr EDismissableWarning k_stationUpdateUnfinished = EDismissableWarning{1} << 19;

/// The app's English texts, as the status app loads them.
class StatusWindowWidgets : public StatusWindowContent {
protected:
    // The base runs first, since it sets up the application and the texts. TearDown goes the other
    // way round, so the store is reset while both are still there.
    void SetUp() override {
        StatusWindowContent::SetUp();
        Warnings().ResetAllDismissed();
    }
    void TearDown() override {
        Warnings().ResetAllDismissed();
        StatusWindowContent::TearDown();
    }

    static CDismissableWarningStore& Warnings() {
        return CQVRStatusController::Instance()->GetDismissableWarnings();
    }

    // Gives the first entry, or null for an empty frame, so callers check before using it. The
    // cast is unchecked and relies on the frame holding only entries of this type.
    static CQVRDismissableWarningEntry* ShownEntry(const CQVRStatusDismissableWarning& frame) {
        return frame.HasEntries()
                   ? static_cast<CQVRDismissableWarningEntry*>(frame.GetEntries().front())
                   : nullptr;
    }
};

TEST_F(StatusWindowWidgets, TheBatteryShowsItsLevelTruncatedAndThePictureForIt) {
    CQLumetraBatteryLabel withPercentage(nullptr, true);
    // 57.9 percent: rounding would show 58, cutting off shows 57.
    withPercentage.SetBatteryLevel(0.579f, false);
    EXPECT_EQ(withPercentage.text(), "57%");

    CQLumetraBatteryLabel plain(nullptr, false);
    const QMargins margins = plain.contentsMargins();
    // Without the percentage the width is the picture's 21 pixels and the margins, and nothing
    // else.
    EXPECT_EQ(plain.width(), 21 + margins.left() + margins.right());
    EXPECT_TRUE(plain.text().isEmpty());
    EXPECT_EQ(plain.GetLevelPicture(), CQLumetraBatteryLabel::Picture_Empty) << "before a level";

    using E = CQLumetraBatteryLabel::EPicture;
    // The edges belong to the upper step: 0.15 is the first level that is not low, both charging
    // and not. Empty is for a level of 0, while 0.01 is already Low. 0.579 and 0.6 lie on either
    // side of the step from Battery2 to Battery3.
    const struct {
        float flLevel;
        bool bCharging;
        E ePicture;
    } cases[] = {
        {0.15f, true, E::Picture_Charging},   {0.1499f, true, E::Picture_ChargingRed},
        {0.0f, false, E::Picture_Empty},      {0.01f, false, E::Picture_Low},
        {0.14f, false, E::Picture_Low},       {0.15f, false, E::Picture_Battery1},
        {0.579f, false, E::Picture_Battery2}, {0.6f, false, E::Picture_Battery3},
        {0.95f, false, E::Picture_Battery4},
    };
    // One label takes all levels in turn, so a picture left over from the case before would show
    // up as a failure.
    for (const auto& c : cases) {
        plain.SetBatteryLevel(c.flLevel, c.bCharging);
        EXPECT_EQ(plain.GetLevelPicture(), c.ePicture) << c.flLevel << " charging " << c.bCharging;
    }
}

/// Stands in for the status window that owns a floating frame.
struct RecordingEntryOwner_t : IStatusEntryOwner {
    // Calls are recorded instead of carried out, so a test can tell a call that must not come from
    // one that must.
    int nRestores = 0;
    std::vector<QPoint> menus;

    void RestoreWindow() override { ++nRestores; }
    void ShowContextMenuAt(const QPoint& screenPosition) override {
        menus.push_back(screenPosition);
    }
};

TEST_F(StatusWindowWidgets, AFramesEntryRestoresTheWindowAndOpensItsMenuWhereThePointerIs) {
    RecordingEntryOwner_t owner;
    QWidget frame;
    frame.move(300, 200);
    // Declared after the owner and the frame, so it is destroyed before them. A child on the stack
    // has to go before its parent, which would otherwise delete it too.
    CQVRBaseStatusEntry entry(&owner, &frame);
    entry.setGeometry(10, 20, 100, 40);
    frame.show();

    const QPoint at(5, 6);
    QMouseEvent right(QEvent::MouseButtonPress, at, entry.mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // sendEvent delivers at once, so the count can be read on the next line without waiting for
    // events.
    QCoreApplication::sendEvent(&entry, &right);
    EXPECT_EQ(owner.nRestores, 0) << "only the left button restores the window";
    // The signal is emitted by hand, because a mouse press sent like this does not bring the
    // context menu request that the platform would add.
    emit entry.customContextMenuRequested(at);
    ASSERT_EQ(owner.menus.size(), 1u);
    // On the screen, not in the entry: the window finds the button under it, if any.
    EXPECT_EQ(owner.menus[0], entry.mapToGlobal(at));

    QMouseEvent left(QEvent::MouseButtonPress, at, entry.mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&entry, &left);
    EXPECT_EQ(owner.nRestores, 1);
}

TEST_F(StatusWindowWidgets, AFrameAtTheTrayStaysTenPixelsInsideAndItsArrowPointsAtTheTaskBar) {
    const QRect screen(0, 0, 1280, 800);
    const QSize frame(300, 120);
    const QSize arrow(20, 10);
    // For the bar at the bottom, the frame's x is 1279 - 300 - 10 = 969 and its y is 759 - 120 -
    // 10 = 629. The arrow is centred on the icon, 1200 + 12 - 10 = 1202, and ends at the edge of
    // the free area, 760 - 10 = 750. At the sides the frame is centred on the icon as well: 700 +
    // 12 - 60 = 652. At the bottom and top, centring would push it off the right edge, so the 10
    // pixels decide.
    const struct {
        const char* pchTaskBar;
        QRect available;
        QRect icon;
        QPoint framePosition;
        QPoint arrowPosition;
        float flAngle;
    } cases[] = {
        {"bottom", {0, 0, 1280, 760}, {1200, 770, 24, 24}, {969, 629}, {1202, 750}, 0},
        {"top", {0, 40, 1280, 760}, {1200, 8, 24, 24}, {969, 50}, {1202, 40}, 180},
        {"left", {40, 0, 1240, 800}, {8, 700, 24, 24}, {50, 652}, {40, 707}, 90},
        {"right", {0, 0, 1240, 800}, {1248, 700, 24, 24}, {929, 652}, {1220, 707}, -90},
    };
    for (const auto& c : cases) {
        const StatusFramePlacement_t placement =
            PlaceFrameAtTaskBar(frame, arrow, c.icon, c.available, screen);
        EXPECT_EQ(placement.frame, c.framePosition) << c.pchTaskBar;
        // The arrow's size is not swapped when it is turned: at the right its x is 1240 - 20 =
        // 1220, with the full width of 20.
        EXPECT_EQ(placement.arrow, c.arrowPosition) << c.pchTaskBar;
        // Unturned, the arrow points down. Positive angles turn it clockwise, so 90 points left
        // and -90 points right.
        EXPECT_EQ(placement.flArrowAngle, c.flAngle) << c.pchTaskBar;
    }
}

TEST_F(StatusWindowWidgets, AFrameGoesAboveTheWindowOrBelowItWhenThereIsNoRoomAbove) {
    CQVRStatusDismissableWarning frame;
    frame.resize(265, 100);
    PositionStatusFrame(&frame, QRect(200, 300, 265, 150), 4, false, nullptr);
    // 300 - 4 - 100 = 196, which is still on the screen. With the window at 50 the same sum is
    // -54, so the frame goes below instead.
    EXPECT_EQ(frame.pos(), QPoint(200, 196));
    PositionStatusFrame(&frame, QRect(200, 50, 265, 150), 4, false, nullptr);
    EXPECT_EQ(frame.pos(), QPoint(200, 50 + 149 + 4)) << "below the window's bottom row";
}

TEST_F(StatusWindowWidgets, TheMostImportantActiveWarningShowsAndTheNextAfterItIsDismissed) {
    // The less important one is added first, so the order of adding cannot be what puts the other
    // in front.
    Warnings().Add(k_unknownHardware, {});
    Warnings().Add(k_missedFrames, {});
    CQVRStatusDismissableWarning frame;
    frame.Rebuild(nullptr, false);
    frame.UpdateVisibility(true);
    // Two warnings are active, but the frame shows one at a time.
    ASSERT_EQ(frame.GetEntries().size(), 1);
    EXPECT_EQ(ShownEntry(frame)->GetWarning(), k_missedFrames);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(ShowsNoRawTokens(frame));

    // The click's own check empties the frame; entry and button live until the click is over.
    QPointer<QPushButton> pDismiss = ShownEntry(frame)->findChild<QPushButton*>("DismissButton");
    ASSERT_TRUE(pDismiss);
    // The rebuild runs inside the click, as a direct connection does in one thread. The frame is
    // given as context so that the connection ends with it, since the controller lives on after
    // the test.
    QObject::connect(CQVRStatusController::Instance(), &CQVRStatusController::SIG_StatusChecked,
                     &frame, [&] { frame.Rebuild(nullptr, false); });
    pDismiss->click();
    // A QPointer turns null when its object is destroyed, so a value here shows that the entry was
    // only marked for deletion and the button's own click handler could finish.
    EXPECT_TRUE(pDismiss) << "deleted inside its own click";
    EXPECT_FALSE(Warnings().IsActive(k_missedFrames));
    ASSERT_TRUE(WaitWithEvents([&] {
        // Deferred deletions are not carried out by merely processing events at this level, so
        // they are sent explicitly. Without this the wait would run out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !pDismiss;
    }));
    ASSERT_EQ(frame.GetEntries().size(), 1);
    EXPECT_EQ(ShownEntry(frame)->GetWarning(), k_unknownHardware);
}

TEST_F(StatusWindowWidgets, BesideAnAlertOnlyWarningsMeantForItShow) {
    Warnings().Add(k_runTutorialAgain, {});
    CQVRStatusDismissableWarning frame;
    // The second argument says that an alert is showing. The tutorial warning is active in the
    // store all the same, but is filtered out when the frame is built.
    frame.Rebuild(nullptr, true);
    EXPECT_FALSE(frame.HasEntries());
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(frame.height(), 5 + 5) << "top and bottom space only";

    // The counterpart: a warning that may stand beside an alert does show, so the flag does not
    // simply empty the frame.
    Warnings().Add(k_unknownHardware, {});
    frame.Rebuild(nullptr, true);
    ASSERT_TRUE(frame.HasEntries());
    EXPECT_EQ(ShownEntry(frame)->GetWarning(), k_unknownHardware);
}

TEST_F(StatusWindowWidgets, ATimedWarningSaysWhenAndTakesItsArgumentsAsPlainText) {
    Warnings().Add(k_channelConflict, {"<b>3</b>"});
    CQVRStatusDismissableWarning frame;
    frame.Rebuild(nullptr, false);
    frame.UpdateVisibility(true);
    CQVRDismissableWarningEntry* pEntry = ShownEntry(frame);
    ASSERT_TRUE(pEntry);
    EXPECT_TRUE(pEntry->GetTimeText().startsWith("Detected: "))
        << pEntry->GetTimeText().toStdString();
    // The description keeps the argument's tags as they came. The label's plain text format then
    // shows them as characters, where Qt's automatic choice could take them for markup and show a
    // bold 3.
    EXPECT_TRUE(pEntry->GetDescription().contains("<b>3</b>"));
    const auto* pDescription = pEntry->findChild<QLabel*>("Description");
    ASSERT_TRUE(pDescription);
    EXPECT_EQ(pDescription->textFormat(), Qt::PlainText) << "an argument is no markup";
    EXPECT_FALSE(pEntry->findChild<QPushButton*>("ActionButton")->isVisibleTo(pEntry))
        << "an action of one blank hides its button";
    EXPECT_TRUE(ShowsNoRawTokens(frame));
}

TEST_F(StatusWindowWidgets, TheWarningOfAnUnfinishedStationUpdateOffersTheWindowItNames) {
    Warnings().Add(k_stationUpdateUnfinished, {});
    CQVRStatusDismissableWarning frame;
    frame.Rebuild(nullptr, false);
    frame.UpdateVisibility(true);
    CQVRDismissableWarningEntry* pEntry = ShownEntry(frame);
    ASSERT_TRUE(pEntry);
    EXPECT_TRUE(pEntry->GetDescription().contains("Open the recovery window"));
    const auto* pAction = pEntry->findChild<QPushButton*>("ActionButton");
    ASSERT_TRUE(pAction);
    EXPECT_TRUE(pAction->isVisibleTo(pEntry)) << "beside Dismiss";
    // The button's text has to match the name in the description, which tells the user what to
    // press. Both come from the English texts, so a change to one needs the same change to the
    // other.
    EXPECT_EQ(pAction->text(), "Open the recovery window");
    EXPECT_TRUE(ShowsNoRawTokens(frame));
}

TEST_F(StatusWindowWidgets, ThePopoverDescribesADeviceByItsStateAndKindAndEveryStemHasItsTexts) {
    constexpr uint64_t k_noPose = StatusWarning_TrackingDevice_NoPose;
    // The order of the checks shows here: in state 6 the missing pose does not matter and Standby
    // wins. In state 3 it gives NoCameraPose for a controller tracked from the inside out, but
    // plain NoPose for a tracker. An unknown class such as 9 becomes Invalid. nDeviceClass is left
    // at its default throughout, so the kind comes from nEffectiveDeviceClass.
    const struct {
        PopoverSubject_t subject;
        const char* pchStem;
    } cases[] = {
        {{.nVRState = 6, .ulWarnings = k_noPose, .nEffectiveDeviceClass = 2},
         "Popover_Standby_Controller"},
        {{.nVRState = -1, .nEffectiveDeviceClass = 1}, "Popover_Off_HMD"},
        {{.nVRState = 5, .nEffectiveDeviceClass = 4}, "Popover_NotReady_Base"},
        {{.nVRState = 3,
          .ulWarnings = k_noPose,
          .nEffectiveDeviceClass = 2,
          .bInsideOutTracking = true},
         "Popover_NoCameraPose_Controller"},
        {{.nVRState = 3,
          .ulWarnings = k_noPose,
          .nEffectiveDeviceClass = 3,
          .bInsideOutTracking = true},
         "Popover_NoPose_Tracker"},
        {{.nVRState = 7, .nEffectiveDeviceClass = 2, .bBatteryLow = true},
         "Popover_LowBattery_Controller"},
        {{.nVRState = 3, .nEffectiveDeviceClass = 9}, "Popover_Pose_Invalid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopoverDescriptionStem(c.subject), c.pchStem);

    // All 7 states, 5 kinds and 4 parts are tried, 140 tokens such as Popover_Off_HMD_Header, so a
    // stem that the cases above do not reach is covered too.
    for (const char* pchState :
         {"Off", "Standby", "NotReady", "NoCameraPose", "NoPose", "LowBattery", "Pose"}) {
        for (const char* pchKind : {"HMD", "Controller", "Tracker", "Base", "Invalid"}) {
            for (const char* pchPart : {"Header", "Description", "Action", "ActionURL"}) {
                // Kept in a variable because constData points into it and is used again in the
                // failure message.
                const QByteArray token =
                    QStringLiteral("Popover_%1_%2_%3").arg(pchState, pchKind, pchPart).toUtf8();
                // A token that is not found gives an empty string. A text of one blank counts as
                // present, which is how a text can be left out on purpose.
                EXPECT_FALSE(
                    m_translator.translate("CQVRStatusPopoverEntry", token.constData()).isEmpty())
                    << token.constData();
            }
        }
    }
}

TEST_F(StatusWindowWidgets, APopoverLinkCarriesNamesAndAddressesAsTextNotMarkup) {
    // The %3 is there for links built by filling in placeholders one after the other: a later
    // value must not land inside the name. The quote could end an attribute.
    const QString sName = "Room <b>A</b> %3 'x'";
    const QString sUrl = "https://example.org/?a=1&b='><script>";
    const QString sLink = BuildPopoverLink(sName, sUrl, QColor(1, 2, 3));
    // Reading the link back must give exactly the name, so escaping it twice would fail as well as
    // not escaping it.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(sLink).toPlainText(), sName);
    EXPECT_TRUE(sLink.contains("rgb(1,2,3)"));
    EXPECT_FALSE(sLink.contains("<script>"));
    EXPECT_FALSE(sLink.contains("<b>"));

    // The scheme decides, in any case of letters. A bare path and an empty string have none and
    // are refused like the other schemes.
    const struct {
        const char* pchUrl;
        bool bWeb;
    } urls[] = {
        {"https://example.org/update", true},
        {"HTTP://example.org", true},
        {"file:///etc/passwd", false},
        {"statuspanel://quit", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const auto& u : urls)
        EXPECT_EQ(IsWebUrl(u.pchUrl), u.bWeb) << u.pchUrl;
}

} // namespace
