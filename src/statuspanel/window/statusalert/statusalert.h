#pragma once

#include "statuspanel/window/statuswindowwidgets/basestatusframe.h"

#include <QList>

class CQLumetraStatusButton;
class IStatusEntryOwner;

/// The frame beside the status window that explains, one entry per device button, what keeps
/// the system from being ready.
class CQVRStatusAlert : public CQVRBaseStatusFrame {
    Q_OBJECT
    Q_PROPERTY(int status_alert_width MEMBER m_nAlertWidth)
    Q_PROPERTY(int status_entry_distance MEMBER m_nEntryDistance)
    Q_PROPERTY(int status_entry_left MEMBER m_nEntryLeft)
    Q_PROPERTY(int status_entry_right MEMBER m_nEntryRight)
    Q_PROPERTY(int status_alert_top MEMBER m_nAlertTop)
    Q_PROPERTY(int status_alert_bottom MEMBER m_nAlertBottom)

public:
    CQVRStatusAlert();

    float GetFrameWidth() const override { return static_cast<float>(m_nAlertWidth); }

    /// One entry for each button that has one to show, in the list's order; the window gets the
    /// entries' clicks. While room setup runs a device whose base stations are not set up yet
    /// has no entry, since the setup is about to mend it.
    void SetEntries(IStatusEntryOwner* pWindow, const QList<CQLumetraStatusButton*>& buttons,
                    bool bRoomSetupRunning);

private:
    int m_nAlertWidth = 265;
    int m_nEntryDistance = 2;
    int m_nEntryLeft = 0;
    int m_nEntryRight = 0;
    int m_nAlertTop = 5;
    int m_nAlertBottom = 5;
};
