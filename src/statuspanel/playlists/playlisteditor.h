#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class CQEntriesTreeWidget;
class CQLabelWithDragAndDrop;
class CQVRPlaylistDescription;
class CQVRPlaylistEntry;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidgetItem;

/// The window in which an operator builds a playlist: its name, its entries with all their
/// fields, the placecard's size and place, and the playlist-wide settings. It edits the
/// controller's current playlist in place and loads and saves it through the controller.
class CQVRPlaylistEditor : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQVRPlaylistEditor(QWidget* pParent = nullptr);

    bool IsHighDpi() const;

public slots:
    void OnNewPlaylistDescription();
    void OnLoadPlaylistDescription();
    void OnSavePlaylistDescription();
    void OnSaveAsPlaylistDescription();
    void OnAddPlaylistEntry();
    void OnDeletePlaylistEntry();
    void OnSetEntryExecutablePath();
    void OnSetEntryWorkingDirectory();
    void OnSetPlacecardPath();
    void OnPlay();
    void OnTestPlacecard();
    void OnClearPlacecard();
    void OnLoadPlacecard();
    void OnSetGeneralWorkingDirectory();
    void OnEntriesItemChanged(QTreeWidgetItem* pItem, int nColumn);
    void OnTreeItemSelectionChanged();
    void OnPlaylistDescriptionHasChanged();
    void OnPlaylistNameEdited(const QString& strValue);
    void OnEntryNameEdited(const QString& strValue);
    void OnEntryDurationEdited(int nValue);
    void OnEntryPrerollEdited(int nValue);
    void OnEntryPostrollEdited(int nValue);
    void OnSomeEntryValueChanged();
    void OnSomeGeneralValueChanged();
    void OnSomePlacecardValueChanged();

    /// Closing, by the window's frame or by Escape, remembers the window as closed.
    void done(int nResult) override;

protected:
    void moveEvent(QMoveEvent* pEvent) override;

private:
    QWidget* BuildFileButtons();
    QWidget* BuildEntriesTab();
    QWidget* BuildEntryDetails();
    QWidget* BuildPlacecardTab();
    QWidget* BuildGeneralTab();

    CQVRPlaylistDescription* Playlist() const;
    /// The entry of the selected row; null when none is selected.
    CQVRPlaylistEntry* SelectedEntry() const;
    int SelectedRow() const;
    void RebuildEntryList();
    void SelectRow(int nRow);
    void ShowEntryDetails(const CQVRPlaylistEntry* pEntry);
    void UpdateSelectedRow();
    void UpdateTotal();
    void OnRowsReordered(const QList<int>& previousIndices);
    void SetEntryTime(int32_t CQVRPlaylistEntry::*pSeconds, int nValue);
    /// A file or folder dialog that starts at the entry's path; a choice goes into both.
    void ChooseEntryPath(const char* pchCaptionToken, QString CQVRPlaylistEntry::*pPath,
                         QLineEdit& field, bool bFolder);
    /// Saves through the controller; on success the file becomes the remembered one.
    bool SaveTo(const QString& sPath);
    void StoreGeometry() const;

    QString m_sRememberedPath;
    bool m_bUpdating = false;

    QLineEdit* m_pFileNameField = nullptr;
    QLineEdit* m_pPlaylistNameField = nullptr;

    CQEntriesTreeWidget* m_pEntriesTree = nullptr;
    QLabel* m_pTotalLabel = nullptr;
    QLineEdit* m_pEntryNameField = nullptr;
    QLineEdit* m_pExecutableField = nullptr;
    QLineEdit* m_pArgumentsField = nullptr;
    QLineEdit* m_pEntryEnvironmentField = nullptr;
    QLineEdit* m_pEntryWorkingDirectoryField = nullptr;
    QCheckBox* m_pUseCompositorCheckbox = nullptr;
    QSpinBox* m_pDurationSpinBox = nullptr;
    QCheckBox* m_pEntryWaitCheckbox = nullptr;
    QCheckBox* m_pPrerollPlacecardCheckbox = nullptr;
    QLineEdit* m_pPrerollPlacecardField = nullptr;
    QSpinBox* m_pPrerollSpinBox = nullptr;
    QSpinBox* m_pPostrollSpinBox = nullptr;
    QSpinBox* m_pVolumeSpinBox = nullptr;
    QCheckBox* m_pOverrideVolumeCheckbox = nullptr;
    QList<QWidget*> m_entryDetailWidgets; ///< Enabled only while an entry is selected.

    QDoubleSpinBox* m_pWidthSpinBox = nullptr;
    QDoubleSpinBox* m_pOffsetXSpinBox = nullptr;
    QDoubleSpinBox* m_pOffsetYSpinBox = nullptr;
    QDoubleSpinBox* m_pOffsetZSpinBox = nullptr;
    CQLabelWithDragAndDrop* m_pPlacecardPreview = nullptr;

    QLineEdit* m_pGeneralEnvironmentField = nullptr;
    QLineEdit* m_pGeneralWorkingDirectoryField = nullptr;
    QCheckBox* m_pForceVolumeCheckbox = nullptr;
    QCheckBox* m_pPlaySoundCheckbox = nullptr;
    QSpinBox* m_pSoundSecondsSpinBox = nullptr;
    QCheckBox* m_pGeneralWaitCheckbox = nullptr;
};
