/*
 * Builds the alert frame with a fixed width, and refills it on request with an entry for each
 * button that yields a valid one.
 */
#include "statuspanel/window/statusalert/statusalert.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/statusalert/statusalertentry.h"

namespace {

constexpr int k_nMinimumHeight = 26;

} // namespace

CQVRStatusAlert::CQVRStatusAlert() : CQVRBaseStatusFrame(nullptr) {
    setObjectName("StatusAlert");
    // Applies the style sheet now, after the object name it may select by, so that the width below
    // uses the sheet's value.
    ensurePolished();
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(true);
    setWindowTitle(QString());
    setMinimumHeight(k_nMinimumHeight);
    // The product is cut to whole pixels: 265 at a scale of 1.5 gives 397.
    setFixedWidth(static_cast<int>(m_nAlertWidth * GetDpiScale()));
}

void CQVRStatusAlert::SetEntries(IStatusEntryOwner* pWindow,
                                 const QList<CQLumetraStatusButton*>& buttons,
                                 bool bRoomSetupRunning) {
    ClearEntries();
    const QMargins margins = contentsMargins();
    // setFixedWidth also set the minimum width, so this is the frame's full width less margins and
    // insets.
    const int nTextWidth =
        minimumWidth() - m_nEntryLeft - margins.right() - margins.left() - m_nEntryRight;
    for (const CQLumetraStatusButton* pButton : buttons) {
        auto* pEntry = new CQVRStatusAlertEntry(pWindow, this, pButton, nTextWidth, m_nEntryLeft,
                                                m_nEntryRight, bRoomSetupRunning);
        if (!pEntry->IsValid()) {
            // The entry was never added to the frame's list, so it is deleted here.
            delete pEntry;
            continue;
        }
        pEntry->setVisible(true);
        AddEntry(pEntry, 1);
    }
    adjustSize();
}
