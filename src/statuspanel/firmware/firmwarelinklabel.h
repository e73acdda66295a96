#pragma once

#include "statuspanel/diagnostics/diagnosticslinklabel.h"

#include <QPointer>

class CQVRFirmwareWizard;

/// A text of the state page whose links the wizard follows: identifying a controller is its
/// own, and other links go to the desktop only when they are web pages or the status app's.
class CQFirmwareLinkLabel : public CQDiagnosticsLinkLabel {
    Q_OBJECT
public:
    CQFirmwareLinkLabel(CQVRFirmwareWizard* pWizard, QWidget* pParent);

    /// Whether the desktop may be handed the link: http, https or statuspanel only.
    static bool IsOpenableLink(const QString& sLink);

public slots:
    void OnLinkActivated(QString strLink);

private:
    QPointer<CQVRFirmwareWizard> m_pWizard;
};
