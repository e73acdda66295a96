#pragma once

#include "layerscope/entries/overlayentry.h"
#include "vrcommon/sharedstate/webhelperstate.h"
#include "vrcore/ipc/sharedblock.h"

#include <QMainWindow>
#include <QTimer>

#include <map>
#include <memory>

class CQOverlayImage;
class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;

/// The overlay viewer's window: every overlay that the runtime knows, the properties of the
/// selected one, and its live picture. It is an ordinary overlay client that makes no overlay.
class CQLayerscope : public QMainWindow {
    Q_OBJECT

public:
    CQLayerscope();
    ~CQLayerscope() override;

    /// Null for a handle that the table does not list.
    const OverlayEntry_t* FindEntry(vr::VROverlayHandle_t ulHandle) const;
    bool IsMouseCaptureOn() const;
    /// The image view's mouse read-out.
    void SetStatusText(const QString& sText);

    void OnExitAction();
    void OnTableItemSelectionChanged();
    /// One poll of the overlay list: every 200 ms, and a full one once a second.
    void OnStatePollTimeout();
    void OnOpenDevToolsForOverlay();
    void OnBackgroundColor();
    void OnOpaqueClicked();
    void OnLinearClicked();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    bool ConnectToRuntime();
    void BuildTables();
    void BuildStatusBar();
    void ShowProperties(vr::VROverlayHandle_t ulHandle);
    OverlayEntry_t& CreateEntry(const vr::OverlayListEntry_t& record);
    void RemoveGoneEntries();
    int32_t FindBrowserIndex(vr::VROverlayHandle_t ulHandle) const;
    void DrawBackgroundSwatch();
    /// Whether both splitters got the user's sizes back.
    bool RestoreSettings();
    void SaveSettings() const;
    std::optional<OverlayInterfaces_t> GetOverlayInterfaces();

    QTableWidget* m_pOverlayTable = nullptr;
    QTableWidget* m_pPropertyTable = nullptr;
    CQOverlayImage* m_pImage = nullptr;
    QLabel* m_pProtectedLabel = nullptr;
    QSplitter* m_pMainSplitter = nullptr;
    QSplitter* m_pTableSplitter = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    QCheckBox* m_pMouseCapture = nullptr;
    QCheckBox* m_pOpaque = nullptr;
    QCheckBox* m_pLinear = nullptr;
    QPushButton* m_pBackground = nullptr;
    QPushButton* m_pDevTools = nullptr;
    QTimer m_statePollTimer;

    bool m_bConnected = false;
    vr::IVROverlay* m_pOverlay = nullptr;
    std::map<vr::VROverlayHandle_t, std::unique_ptr<OverlayEntry_t>> m_entries;
    uint32_t m_unPollTicks = 0;
    uint32_t m_unPollGeneration = 0;
    int32_t m_nBrowserIndex = -1;
    CReadOnlySharedBlock<VRWebHelperState_t> m_webHelperState;
};
