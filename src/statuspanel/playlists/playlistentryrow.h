#pragma once

class CQVRPlaylistEntry;
class QTreeWidgetItem;

/// An entry as a row of the player's and the editor's lists: the enabled box, the length, the
/// preroll, duration and postroll, and the name.
void FillPlaylistEntryRow(QTreeWidgetItem& item, const CQVRPlaylistEntry& entry);
