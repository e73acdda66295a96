#pragma once

#include "statuspanel/window/statuswindowwidgets/basestatusentry.h"

class CQLumetraStatusButton;
class CQQuarnStatusAlertLabel;

/// One device's lines in the status alert: a header, a description, up to two action links and
/// the short code of the condition, each looked up by the key that the condition gives.
class CQVRStatusAlertEntry : public CQVRBaseStatusEntry {
    Q_OBJECT
    Q_PROPERTY(int status_alert_top MEMBER m_nAlertTop)
    Q_PROPERTY(int status_alert_bottom MEMBER m_nAlertBottom)

public:
    CQVRStatusAlertEntry(IStatusEntryOwner* pWindow, QWidget* pParent,
                         const CQLumetraStatusButton* pButton, int nTextWidth, int nLeftInset,
                         int nRightInset, bool bRoomSetupRunning);

    /// False for an entry that has nothing to say; the alert drops it.
    bool IsValid() const { return m_bValid; }

private:
    CQQuarnStatusAlertLabel* AddLabel(const char* pchName, const QString& sStateName);
    void Lay(int nTextWidth, int nLeftInset, int nRightInset);

    CQQuarnStatusAlertLabel* m_pHeader = nullptr;
    CQQuarnStatusAlertLabel* m_pDescription = nullptr;
    CQQuarnStatusAlertLabel* m_pAction = nullptr;
    CQQuarnStatusAlertLabel* m_pFirstAction = nullptr;
    CQQuarnStatusAlertLabel* m_pErrorCode = nullptr;
    int m_nAlertTop = 5;
    int m_nAlertBottom = 5;
    bool m_bValid = true;
};
