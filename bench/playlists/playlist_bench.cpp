// One second's tick of the playlist player while an entry counts down its preroll: the phase
// step, the time labels and the status line, against the bare cost of writing one time label.

#include "statuspanel/playlists/playlistplayer.h"
#include "support/figure.h"

#include <QApplication>
#include <QLabel>

#include <memory>

BENCH_FIGURE(playlist_tick_ns, 20) {
    folders.SetVariable("QT_QPA_PLATFORM", "offscreen");
    int nArguments = 1;
    char achName[] = "playlist_bench";
    char* apchArguments[] = {achName, nullptr};
    QApplication application(nArguments, apchArguments);

    CQVRPlaylistDescription playlist;
    auto pEntry = std::make_unique<CQVRPlaylistEntry>();
    pEntry->m_nPrerollInSeconds = 1'000'000'000; // Counts for as long as the measurement runs.
    playlist.AppendEntry(std::move(pEntry));
    CQVRPlaylistPlayer player;
    player.SetPlaylist(&playlist);
    player.OnRunPlaylistAction();

    QLabel label;
    int32_t nSeconds = 0;
    constexpr int k_nTicks = 2000;
    return bench::CompareTimes(
        [&] {
            for (int nTick = 0; nTick < k_nTicks; ++nTick)
                player.OnTimeoutSecondsTimer();
        },
        [&] {
            for (int nTick = 0; nTick < k_nTicks; ++nTick)
                label.setText(FormatPlaylistTime(++nSeconds));
        },
        k_nTicks);
}
