#include "kitapplication.h"

#include "statuspanel/kit/knockknockwindow.h"

namespace {

using support::KitApplication;

using KnockKnock = KitApplication;

// The notification's picture is the style sheet's, copied as 32-bit pixels.
TEST_F(KnockKnock, TakesItsPictureFromTheStyleSheet) {
    const CQKnockKnockWindow window;
    EXPECT_EQ(window.NotificationImage().size(), QSize(64, 64));
    EXPECT_EQ(window.NotificationImage().depth(), 32);
    EXPECT_EQ(window.size(), QSize(450, 300));
}

} // namespace
