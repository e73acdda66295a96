// The status window on a desktop that no compositing manager blends: the window manager alone.
// There a translucent window shows its own pixels as they are, so what the popover leaves
// uncovered must not be painted at all, while the popover still stays open on the pointer's way
// from its button into it and closes once the pointer has gone.

#include "desktopicon.h"
#include "desktopstatuspanel.h"

#include "support/waitfor.h"

namespace {

using namespace support;

constexpr Rgba_t k_popoverBackground{38, 38, 38, 255};

class StatusPanelWithoutCompositor : public StatusPanelOnADesktop {
protected:
    StatusPanelWithoutCompositor() {
        m_eDesktopPrograms = CDesktopSession::EPrograms::WindowManagerOnly;
    }

    /// Whether the popover shows below the window, whose buttons start at that row, within the
    /// wait; the last picture of the desktop is kept.
    bool WaitForPopover(bool bShown, uint32_t unButtonsRow) {
        return WaitFor([&] {
            m_lastDesktop = m_desktop->Grab();
            return CentreOf(m_lastDesktop, k_popoverBackground, unButtonsRow + 64).has_value() ==
                   bShown;
        });
    }

    Picture_t m_lastDesktop;
};

TEST_F(StatusPanelWithoutCompositor, TheButtonsShowAsTheyAreWhileAPopoverIsOpen) {
    StartStatusPanel();
    const Icon_t headset("null_headset_ready.png");
    const Icon_t right("null_right_controller_ready.png");
    const auto headsetAt = WaitForIcon(*m_desktop, headset);
    const auto rightAt = WaitForIcon(*m_desktop, right);
    ASSERT_TRUE(headsetAt && rightAt) << "not every device shows its picture";
    const auto nX = static_cast<int32_t>(rightAt->first + 32);
    const auto nButtonY = static_cast<int32_t>(rightAt->second + 32);

    // Open over the right hand's button, the popover leaves every button as it was.
    m_desktop->MovePointer(nX, nButtonY);
    ASSERT_TRUE(WaitForPopover(true, rightAt->second)) << "no popover opened below the window";
    SavePicture(m_lastDesktop, "statuswindow_popover_without_compositor");
    EXPECT_EQ(headset.FindIn(m_lastDesktop), headsetAt) << "the headset's button is hidden";
    EXPECT_EQ(right.FindIn(m_lastDesktop), rightAt) << "the right hand's button is hidden";

    // The pointer leaves from the button, away from the window: the popover closes.
    m_desktop->MovePointer(static_cast<int32_t>(m_unDesktopWidth - 10),
                           static_cast<int32_t>(m_unDesktopHeight - 10));
    EXPECT_TRUE(WaitForPopover(false, rightAt->second)) << "the popover stayed open";
    // The popover's window had the focus, which the window manager gives back to the status
    // window once it has gone: only an active window's buttons open a popover.
    EXPECT_TRUE(WaitFor([&] {
        return m_desktop->HasInputFocus(FindWindowByTitle("Lumetra Status"));
    })) << "the status window did not get the focus back";

    // Back on the button, then down into the popover as a hand moves it: it stays open, and
    // closes once the pointer leaves it.
    m_desktop->MovePointer(nX, nButtonY);
    ASSERT_TRUE(WaitForPopover(true, rightAt->second)) << "the popover did not open again";
    const auto bubbleAt = CentreOf(m_lastDesktop, k_popoverBackground, rightAt->second + 64);
    ASSERT_TRUE(bubbleAt);
    for (int32_t nY = nButtonY; nY < bubbleAt->second; nY += 4)
        m_desktop->MovePointer(nX, nY);
    m_desktop->MovePointer(bubbleAt->first, bubbleAt->second);
    EXPECT_TRUE(WaitForPopover(true, rightAt->second));
    EXPECT_EQ(right.FindIn(m_lastDesktop), rightAt);
    m_desktop->MovePointer(static_cast<int32_t>(m_unDesktopWidth - 10),
                           static_cast<int32_t>(m_unDesktopHeight - 10));
    EXPECT_TRUE(WaitForPopover(false, rightAt->second)) << "the popover stayed open";
}

} // namespace
