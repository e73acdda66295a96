#pragma once

#include <QFrame>
#include <QPixmap>
#include <QScrollArea>
#include <QWidget>

#include <array>

class CQDiagnosticsLinkLabel;
class CQLumetraStatusButton;
class CQVRFirmwareWizard;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

/// One device of the overview: its status icon, its name, a check or a warning, and what can be
/// done (a link that starts its update, or the page of a manual update).
class CQFirmwareDeviceWidget : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int icon_column_width MEMBER m_nIconColumnWidth)
    Q_PROPERTY(int device_column_width MEMBER m_nDeviceColumnWidth)
    Q_PROPERTY(int action_column_width MEMBER m_nActionColumnWidth)
    Q_PROPERTY(int line_height MEMBER m_nLineHeight)
public:
    CQFirmwareDeviceWidget(CQVRFirmwareWizard* pWizard, int nDeviceIndex, QWidget* pParent);

    void BuildLayout();
    void UpdateName();
    void UpdateStatus();

private:
    CQVRFirmwareWizard* m_pWizard;
    int m_nDeviceIndex;
    int m_nIconColumnWidth = 55;
    int m_nDeviceColumnWidth = 80;
    int m_nActionColumnWidth = 100;
    int m_nLineHeight = 50;
    QPixmap m_greenCheck;
    QPixmap m_warning;
    CQLumetraStatusButton* m_pIcon = nullptr;
    CQDiagnosticsLinkLabel* m_pDeviceLabel = nullptr;
    QLabel* m_pStatusPicture = nullptr;
    CQDiagnosticsLinkLabel* m_pActionLabel = nullptr;
};

/// The overview's list of devices, updatable first, refreshed once a second while shown.
class CQFirmwareDevicesScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit CQFirmwareDevicesScrollArea(CQVRFirmwareWizard* pWizard, QWidget* pParent);
    ~CQFirmwareDevicesScrollArea() override;

    void ClearRows();
    void PopulateRows();
    void UpdateRows();
    QTimer* StatusTimer() const { return m_pStatusTimer; }

public slots:
    void OnStatusUpdateTimerTimeout();

private:
    CQVRFirmwareWizard* m_pWizard;
    QFrame* m_pContent = nullptr;
    QVBoxLayout* m_pContentLayout = nullptr;
    std::array<CQFirmwareDeviceWidget*, 64> m_rows{};
    QTimer* m_pStatusTimer = nullptr;
};

/// The page that lists every device with its firmware status; in reminder mode it asks to be
/// reminded later in place of Done.
class CQFirmwareDeviceOverviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit CQFirmwareDeviceOverviewWidget(CQVRFirmwareWizard* pWizard);

    void SetNagMode(bool bNagMode);
    bool IsNagMode() const { return m_bNagMode; }
    CQFirmwareDevicesScrollArea* Devices() const { return m_pDevices; }

signals:
    void SIG_DoneClicked();

private:
    QLabel* m_pTextContent = nullptr;
    QLabel* m_pNaggingTextContent = nullptr;
    CQFirmwareDevicesScrollArea* m_pDevices = nullptr;
    QPushButton* m_pDoneButton = nullptr;
    QPushButton* m_pRemindMeLaterButton = nullptr;
    bool m_bNagMode = false;
};
