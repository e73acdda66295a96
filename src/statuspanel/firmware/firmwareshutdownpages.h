#pragma once

#include <QWidget>

class QLabel;

/// The question whether the VR system may stop for the update.
class CQFirmwareShutdownVRAppsWidget : public QWidget {
    Q_OBJECT
public:
    explicit CQFirmwareShutdownVRAppsWidget(QWidget* pParent);

    /// Shows the default text, or in its place the given one (recovery, mandatory update).
    void ShowText(const QString& sInPlaceOfDefault);

signals:
    void SIG_YesClicked();
    void SIG_CancelClicked();

private:
    QLabel* m_pTextContent = nullptr;
    QLabel* m_pRecoveryText = nullptr;
};

/// Shown while the system stops.
class CQFirmwareWaitingForVRShutdownWidget : public QWidget {
    Q_OBJECT
public:
    explicit CQFirmwareWaitingForVRShutdownWidget(QWidget* pParent);
};
