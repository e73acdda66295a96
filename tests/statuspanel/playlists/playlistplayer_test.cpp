// The playlist player's window as the status app's style sheets draw it: every button is as high
// and as wide as its text needs, so that none is cut off.

#include "kitapplication.h"
#include "statuspanel/playlists/playlistplayer.h"
#include "support/privatefolders.h"

#include <QPushButton>

namespace {

// Before the first QSettings, so that the player's settings stay in the test's own folders.
const support::CPrivateFolders g_folders;

class PlaylistPlayer : public support::KitApplication {};

TEST_F(PlaylistPlayer, EveryButtonIsAsLargeAsItsText) {
    CQVRPlaylistPlayer player;
    player.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return player.isVisible(); }));
    const QList<QPushButton*> buttons = player.findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.empty());
    for (const QPushButton* pButton : buttons) {
        if (pButton->isVisible()) {
            EXPECT_GE(pButton->height(), pButton->sizeHint().height())
                << pButton->text().toStdString() << " is cut off below";
            EXPECT_GE(pButton->width(), pButton->sizeHint().width())
                << pButton->text().toStdString() << " is cut off at its sides";
        }
    }
}

} // namespace
