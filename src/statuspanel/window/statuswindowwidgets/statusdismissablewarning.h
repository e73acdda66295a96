#pragma once

#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/statuswindowwidgets/basestatusframe.h"

#include <span>

/// The frame below the status window that shows the first of the active dismissable warnings,
/// in the order of their importance, that the user has not dismissed.
class IStatusEntryOwner;

class CQVRStatusDismissableWarning : public CQVRBaseStatusFrame {
    Q_OBJECT
    Q_PROPERTY(int status_warning_width MEMBER m_nWarningWidth)
    Q_PROPERTY(int status_entry_distance MEMBER m_nEntryDistance)
    Q_PROPERTY(int status_entry_left MEMBER m_nEntryLeft)
    Q_PROPERTY(int status_entry_right MEMBER m_nEntryRight)
    Q_PROPERTY(int status_warning_top MEMBER m_nWarningTop)
    Q_PROPERTY(int status_warning_bottom MEMBER m_nWarningBottom)

public:
    CQVRStatusDismissableWarning();

    float GetFrameWidth() const override { return static_cast<float>(m_nWarningWidth); }

    /// Shows the first warning that is active, not dismissed and, while the status alert is up,
    /// one that stays beside it; hides the frame when there is none. The owner is the status
    /// window, which the entry's clicks reach.
    void Rebuild(IStatusEntryOwner* pOwner, bool bAlertShown);

private:
    int m_nWarningWidth = 265;
    int m_nEntryDistance = 2;
    int m_nEntryLeft = 0;
    int m_nEntryRight = 0;
    int m_nWarningTop = 5;
    int m_nWarningBottom = 5;
};
