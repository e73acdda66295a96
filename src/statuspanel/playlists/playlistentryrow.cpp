/*
 * Writes one playlist entry into columns 0 to 3 of a tree row, overwriting what they held, so the
 * same call fills a new row or brings an old one up to date.
 */
#include "statuspanel/playlists/playlistentryrow.h"

#include "statuspanel/playlists/playlistdescription.h"

#include <QTreeWidgetItem>

namespace {

// 134: right and vertically centred.
constexpr Qt::Alignment k_timeAlignment = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

void FillPlaylistEntryRow(QTreeWidgetItem& item, const CQVRPlaylistEntry& entry) {
    // A later click on this box changes the row alone; the list's owner must copy it to the entry.
    item.setCheckState(0, entry.m_bEnabled ? Qt::Checked : Qt::Unchecked);
    item.setText(1, FormatPlaylistTime(entry.GetLengthSeconds()));
    item.setText(2, QStringLiteral("%1 / %2 / %3")
                        .arg(FormatPlaylistTime(entry.m_nPrerollInSeconds),
                             FormatPlaylistTime(entry.m_nDurationInSeconds),
                             FormatPlaylistTime(entry.m_nPostrollInSeconds)));
    item.setText(3, entry.m_sEntryName);
    item.setTextAlignment(1, k_timeAlignment);
    item.setTextAlignment(2, k_timeAlignment);
}
