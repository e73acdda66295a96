#pragma once

#include "statuspanel/firmware/firmwaretypes.h"
#include "statuspanel/firmware/firmwarewizardpage.h"

#include <QWidget>

class CQFirmwareLinkLabel;
class CQVRFirmwareWizard;
class QFrame;
class QLabel;
class QMovie;
class QPushButton;

/// The page that every device state shows: a picture, up to three texts, the busy animation with
/// "step S of T: name", and two buttons that the state wires to the wizard's slots.
class CQFirmwareStateWidget : public QWidget {
    Q_OBJECT
public:
    explicit CQFirmwareStateWidget(CQVRFirmwareWizard* pWizard);

    void SetPage(const FirmwareWizardPage& page);
    /// The step counter and the step's name, from the target's plan and what is left of it.
    void ShowStepProgress(EFirmwareUpdateType eType);
    /// The busy row's free text, for what a step reports while it runs.
    void SetStepDetail(const QString& sDetail);

private:
    void ApplyButton(QPushButton* pButton, const QString& sText,
                     FirmwareWizardPage::ButtonSlot_t pfnSlot);
    void ApplyText(QLabel* pLabel, const QString& sText);

    CQVRFirmwareWizard* m_pWizard;
    QLabel* m_pImage = nullptr;
    QLabel* m_pBusyLabel = nullptr;
    QMovie* m_pBusyMovie = nullptr;
    CQFirmwareLinkLabel* m_pUpperText = nullptr;
    CQFirmwareLinkLabel* m_pMiddleText = nullptr;
    CQFirmwareLinkLabel* m_pLowerText = nullptr;
    QFrame* m_pProgressRow = nullptr;
    QLabel* m_pProgressCounter = nullptr;
    QLabel* m_pProgressTotal = nullptr;
    QLabel* m_pProgressFirmwareType = nullptr;
    QLabel* m_pProgressDetail = nullptr;
    QPushButton* m_pLeftButton = nullptr;
    QPushButton* m_pRightButton = nullptr;
};
