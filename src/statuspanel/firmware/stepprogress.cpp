// What the steps show of themselves on the State page.

#include "statuspanel/firmware/firmwarestatewidget.h"
#include "statuspanel/firmware/firmwarewizard.h"

void CQVRFirmwareWizard::ShowStepProgress(EFirmwareUpdateType eType) {
    if (m_pStatePage)
        m_pStatePage->ShowStepProgress(eType);
}

void CQVRFirmwareWizard::ShowProgressDetail(const QString& sText) {
    if (m_pStatePage)
        m_pStatePage->SetStepDetail(sText);
}
