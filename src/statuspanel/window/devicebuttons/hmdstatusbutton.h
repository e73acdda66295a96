#pragma once

#include "statuspanel/window/devicebuttons/lumetrastatusbutton.h"

class QTimer;

/// The headset's button: the system's not-ready state shows on it, and while it stands by with a
/// firmware update waiting its icon blinks.
class CQHMDStatusButton : public CQLumetraStatusButton {
    Q_OBJECT

public:
    static constexpr int k_nBlinkIntervalMs = 500;

    CQHMDStatusButton(QWidget* pParent, IStatusShowPopover* pHoverListener);

    uint64_t GetWarnings() const override;
    bool UpdateState(bool bChanged, bool bForce) override;

public slots:
    void OnStandbyAlertTimeout();

private:
    int m_nLastChaperoneState = 1;
    QTimer* m_pStandbyAlertTimer;
};
