#pragma once

#include "statuspanel/window/devicebuttons/lumetrastatusbutton.h"

/// The whole system's button: its state and codes are the system's while it is not ready or
/// warns.
class CQSystemStatusButton : public CQLumetraStatusButton {
    Q_OBJECT

public:
    CQSystemStatusButton(QWidget* pParent, IStatusShowPopover* pHoverListener);

    int GetState() const override;
    int GetStatusError() const override;
    int GetInitError() const override;
    uint64_t GetWarnings() const override { return 0; }
    bool UpdateState(bool bChanged, bool bForce) override;

    /// The system's state is one that its own button shows: ReadyAlert, NotReady or ReadyAlertLow.
    static bool IsSystemStateShown(int nSystemState);

private:
    int m_nLastChaperoneState = 1;
};
