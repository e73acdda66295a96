// The status popover over device buttons of the status window, on the offscreen platform with
// the status app's English texts: where it opens, what it lists, and how the pointer moves it.

#include "statuswindowcontent.h"

#include "statuspanel/window/statuscodes.h"
#include "statuspanel/window/statuswindow/lumetrastatuswindow.h"
#include "statuspanel/window/statuswindowwidgets/statuspopover.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverbutton.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverentry.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverhoverdetector.h"
#include "support/screentexts/screentexts.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace support;

/// A device button as the popover sees it: a widget in the window that answers for its device.
class PopoverButton : public QPushButton, public IStatusPopoverButton {
public:
    // The window becomes the Qt parent and deletes the button. The subject is only a starting
    // value: tests change m_subject later, and the popover asks for it again when it is shown or
    // repositioned.
    PopoverButton(QWidget* pWindow, const PopoverSubject_t& subject)
        : QPushButton(pWindow), m_subject(subject) {}

    PopoverSubject_t GetPopoverSubject() const override { return m_subject; }
    // The menu is a member, so whoever gets this pointer must not delete it.
    QMenu* BuildContextMenu() override { return &m_menu; }

    PopoverSubject_t m_subject;
    QMenu m_menu;
};

class StatusPopover : public StatusWindowContent {
protected:
    /// A window of two buttons at that place on the screen, shown.
    void MakeWindow(QPoint position) {
        m_pWindow = std::make_unique<CQLumetraStatusWindow>();
        m_pWindow->setGeometry(QRect(position, QSize(300, 120)));
        // Both buttons are made before the window is shown, because a child added to a visible
        // parent stays hidden until it is shown itself. Fields that are not named keep their
        // defaults, so no warning is set.
        m_pFirst = new PopoverButton(
            m_pWindow.get(),
            {.nVRState = 3, .nDeviceClass = 2, .nEffectiveDeviceClass = 2, .nDeviceIndex = 1});
        m_pSecond = new PopoverButton(
            m_pWindow.get(),
            {.nVRState = 3, .nDeviceClass = 4, .nEffectiveDeviceClass = 4, .nDeviceIndex = 2});
        // The buttons cover x from 20 to 59 and from 70 to 109 in the same rows, which leaves a
        // gap of 10 pixels.
        m_pFirst->setGeometry(20, 30, 40, 40);
        m_pSecond->setGeometry(70, 30, 40, 40);
        m_pWindow->show();
        ASSERT_TRUE(WaitWithEvents([&] { return m_pWindow->isVisible(); }));
    }

    // Reaches through the window, so MakeWindow must have run first, and the reference ends with
    // that window.
    CQVRStatusPopover& Popover() const { return *m_pWindow->GetPopover(); }
    // The detector is the widget around the bubble. Its geometry is in screen coordinates, while
    // the popover's own geometry is relative to the detector.
    QWidget& Detector() const { return *Popover().GetHoverDetector(); }

    std::unique_ptr<CQLumetraStatusWindow> m_pWindow;
    // Owned by the window. They dangle once m_pWindow is replaced or reset.
    PopoverButton* m_pFirst = nullptr;
    PopoverButton* m_pSecond = nullptr;
};

TEST_F(StatusPopover, ItOpensAboveTheButtonsAndBelowAWindowAtTheTopOfTheScreen) {
    MakeWindow({100, 400});
    m_pWindow->ShowPopover(m_pFirst);
    ASSERT_TRUE(Detector().isVisible());
    EXPECT_FALSE(Popover().IsArrowOnTop());
    const QRect window = m_pWindow->geometry();
    // QRect's bottom is the last row inside, so for a window at 400 with a height of 120 both
    // values are 519.
    EXPECT_EQ(Detector().geometry().bottom(), window.bottom()) << "it covers the button row";
    EXPECT_LT(Detector().geometry().top(), window.top() + m_pFirst->y());
    EXPECT_EQ(Detector().geometry().left(), window.left() + 10);
    EXPECT_TRUE(ShowsNoRawTokens(Detector()));

    // The bubble is drawn in its colours, with the arrow at its bottom under the button.
    const QImage bubble = Popover().grab().toImage();
    bubble.save(QString::fromStdString(BuildPath("screenshots/status_popover.png")));
    EXPECT_EQ(bubble.pixelColor(bubble.width() - 3, 3), QColor(38, 38, 38));
    EXPECT_EQ(bubble.pixelColor(0, 0), QColor(196, 196, 196));
    // The centre of a 40 pixel button is at 19, so its middle is at 20 + 19 = 39 in the window.
    // The bubble starts 10 pixels in, which puts the tip at 29 in the picture.
    const int nTipX = m_pFirst->mapTo(m_pWindow.get(), m_pFirst->rect().center()).x() - 10;
    EXPECT_EQ(bubble.pixelColor(nTipX, bubble.height() - 4), QColor(38, 38, 38)) << "the arrow";
    EXPECT_NE(bubble.pixelColor(nTipX + 20, bubble.height() - 4), QColor(38, 38, 38))
        << "beside the arrow";

    m_pWindow->move(100, 0);
    // The new position arrives with the events, and the popover's place depends on it, so it is
    // shown again only after the wait.
    ASSERT_TRUE(WaitWithEvents([&] { return m_pWindow->frameGeometry().top() == 0; }));
    m_pWindow->ShowPopover(m_pFirst);
    EXPECT_TRUE(Popover().IsArrowOnTop());
    EXPECT_EQ(Detector().geometry().top(), m_pWindow->geometry().top() + m_pFirst->y())
        << "below the window it covers the button row too";
    // The window's bottom is its last row, so adding 2 leaves one free row between window and
    // bubble.
    EXPECT_EQ(Detector().mapToGlobal(Popover().geometry().topLeft()).y(),
              m_pWindow->geometry().bottom() + 2);
    // The detector ends with the bubble, so no invisible strip below it reacts to the pointer.
    EXPECT_EQ(Detector().geometry().bottom(),
              Detector().mapToGlobal(QPoint(0, 0)).y() + Popover().geometry().bottom());

    m_pWindow->HidePopover();
    EXPECT_FALSE(Detector().isVisible());
    EXPECT_EQ(Popover().GetCurrentButton(), nullptr);
}

TEST_F(StatusPopover, ItListsTheDescriptionThenTheWarningsThatApply) {
    MakeWindow({100, 400});
    constexpr uint64_t k_firmware = StatusWarning_TrackingDevice_FirmwareUpdateNeeded;
    // Two warnings and the description make three entries. The firmware entry is the last, which
    // is why index 2 is used below.
    m_pFirst->m_subject.ulWarnings = StatusWarning_System_NoQuarnAvailable | k_firmware;
    m_pFirst->m_subject.bNeedsFirmwareUpdate = true;
    m_pFirst->m_subject.updatesManually = false;
    m_pWindow->ShowPopover(m_pFirst);
    ASSERT_EQ(Popover().GetEntries().size(), 3);
    EXPECT_EQ(Popover().GetEntries()[0]->GetHeader(), "The controller is ready");
    EXPECT_TRUE(ShowsNoRawTokens(Detector()));
    // The firmware entry's link in the style sheets' light blue, not black on the dark bubble.
    const auto* pAction = Popover().GetEntries()[2]->findChild<QLabel*>("Action");
    ASSERT_NE(pAction, nullptr);
    EXPECT_TRUE(pAction->text().contains("rgb(111,179,255)")) << pAction->text().toStdString();

    // In a window too narrow for a header's line, the header goes on below.
    m_pWindow->resize(180, m_pWindow->height());
    Popover().Reposition();
    const auto* pHeader = Popover().GetEntries()[2]->findChild<QLabel*>("Header");
    ASSERT_NE(pHeader, nullptr);
    // First shows that the header is too long for one line here. Without that, the check of the
    // height would say nothing about wrapping.
    EXPECT_GT(QFontMetrics(pHeader->font()).horizontalAdvance(pHeader->text()), pHeader->width());
    EXPECT_GE(pHeader->height(), 2 * QFontMetrics(pHeader->font()).height());

    // The warning bits stay set. Only the state changes, and the firmware entry goes while the
    // description and the system's warning remain.
    m_pFirst->m_subject.nVRState = 0;
    Popover().Reposition();
    ASSERT_EQ(Popover().GetEntries().size(), 2) << "a device that is off has no firmware entry";
    const auto* pDivider =
        Popover().GetEntries().back()->findChild<CQLumetraPopoverHorizontalDivider*>();
    // isVisibleTo asks whether the divider would show if its entry did, so the answer does not
    // depend on the entry being on the screen.
    EXPECT_FALSE(pDivider->isVisibleTo(Popover().GetEntries().back())) << "the last has none";
}

TEST_F(StatusPopover, ADevicesOwnUpdateAddressOpensOnlyAsAWebPage) {
    MakeWindow({100, 400});
    const struct {
        const char* pchUrl;
        bool bTaken;
    } cases[] = {{"https://example.org/firmware", true},
                 {"file:///home/user/.bashrc", false},
                 {"statuspanel://quit", false}};
    // The same button serves all cases, so each call must read the subject anew. A refused address
    // still leaves two entries, but the link then leads somewhere else.
    for (const auto& c : cases) {
        m_pFirst->m_subject.ulWarnings = StatusWarning_TrackingDevice_FirmwareUpdateNeeded;
        m_pFirst->m_subject.bNeedsFirmwareUpdate = true;
        m_pFirst->m_subject.updatesManually = true;
        m_pFirst->m_subject.sManualUpdateUrl = c.pchUrl;
        m_pWindow->ShowPopover(m_pFirst);
        ASSERT_EQ(Popover().GetEntries().size(), 2);
        EXPECT_EQ(Popover().GetEntries()[1]->GetActionUrl() == c.pchUrl, c.bTaken) << c.pchUrl;
    }
    // The address of the last case is still set and must now be ignored. The 1 in the link is the
    // first button's nDeviceIndex.
    m_pFirst->m_subject.updatesManually = false;
    m_pWindow->ShowPopover(m_pFirst);
    EXPECT_EQ(Popover().GetEntries()[1]->GetActionUrl(), "statuspanel://firmwareupdate/?index=1");
}

TEST_F(StatusPopover, ThePointerMovesItToAnotherButtonOnlyWellInsideThatButton) {
    MakeWindow({100, 400});
    m_pWindow->ShowPopover(m_pFirst);
    // An unchecked cast: GetHoverDetector is used as a plain widget elsewhere, and OnPointerAt
    // needs the real type.
    auto& detector = static_cast<CQVRStatusPopoverHoverDetector&>(Detector());
    const QPoint second = m_pSecond->mapToGlobal(QPoint(0, 0));
    // 20 is half of the button's height, so only the distance from the left edge decides: 3 pixels
    // are too few, 5 are enough.
    detector.OnPointerAt(second + QPoint(3, 20));
    EXPECT_EQ(Popover().GetCurrentButton(), m_pFirst) << "within 4 pixels of its edge";
    detector.OnPointerAt(second + QPoint(5, 20));
    EXPECT_EQ(Popover().GetCurrentButton(), m_pSecond);
    // The entries were built again for the second button, whose device class is 4.
    EXPECT_TRUE(Popover().GetEntries()[0]->GetHeader().contains("base station"));
}

} // namespace
