#pragma once

#include "statuspanel/kit/vrwindow.h"
#include "statuspanel/window/lumetrasystemstate.h"

class CQDiagnosticsFrame;
class QEvent;
class QListWidget;
class QTabWidget;

/// The settings window: a hidden selector whose current row picks the page, and a page stack
/// without tabs in the same order. Remembers whether it was open, its page and its place.
class CQDiagnosticsWindow : public CQVRWindow {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQDiagnosticsWindow(QWidget* pParent = nullptr);
    ~CQDiagnosticsWindow() override;

    /// The row of the page with that key, which it selects; -1, and nothing, for an unknown key.
    int ShowPage(int nFrameId);
    /// Deep links into the base-station page; false when Bluetooth is not enabled, and the caller
    /// warns.
    bool OpenConfigureBaseStations();
    bool OpenContinueBaseStationUpdate();

    bool IsHighDpi() const;

private slots:
    void OnRowSelectionChanged(int nRow);
    void OnLumetraSystemStateChanged(LumetraSystemState_t eOldState,
                                     LumetraSystemState_t eNewState);
    void OnQuarnConnectFinished(bool bSuccess);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void AddPage(CQDiagnosticsFrame* pPage);
    /// The row of the first page with that key; -1 for none.
    int FindFrameRow(int nFrameId) const;
    CQDiagnosticsFrame* CurrentPage() const;
    /// A stored place pulled back onto the desktop, at the window's fixed size.
    void RestoreWindowGeometry();
    /// Selects the base-station page and, while Bluetooth is enabled, queues its slot.
    bool OpenBaseStationPageLink(const char* pchSlot);

    QListWidget* m_pPageSelector = nullptr;
    QTabWidget* m_pPageStack = nullptr;
    /// Whether closing updates the stored "open" flag.
    bool m_bRememberVisibility = true;
};
