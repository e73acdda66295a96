#pragma once

#include <QTreeWidget>

/// The editor's entry list. Each row keeps the index of its entry in the playlist under the user
/// role of column 0; a row dragged to another place reorders the playlist's entries to match.
class CQEntriesTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    explicit CQEntriesTreeWidget(QWidget* pParent = nullptr);

signals:
    /// After a drop: the entry that row i showed before, for every row i.
    void SIG_RowsReordered(const QList<int>& previousIndices);

protected:
    void dropEvent(QDropEvent* pEvent) override;

private:
    /// Where the row lands among the others, counted as if it were still in its place.
    int DropRow(const QPoint& position) const;
};
