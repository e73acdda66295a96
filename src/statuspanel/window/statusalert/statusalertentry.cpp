/*
 * Builds one device's block of the status alert: the button's and the system's codes become a
 * condition, the condition gives the text keys, the keys give the texts, and the texts fill labels
 * that are placed by hand. All of it runs once, from the constructor, and nothing here refreshes
 * an entry afterwards. The order matters, because the layout measures labels that must already
 * have their text and style. An entry with nothing to show is marked invalid, and its owner has to
 * ask IsValid.
 */
#include "statuspanel/window/statusalert/statusalertentry.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/devicebuttons/lumetrastatusbutton.h"
#include "statuspanel/window/statusalert/quarnstatusalertlabel.h"
#include "statuspanel/window/statusalert/statusalertkeys.h"
#include "statuspanel/window/statusalert/statusalerttexts.h"
#include "statuspanel/window/vrstate.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrsystemstatus.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/log.h"

namespace {

// The key selection has its own constant for -401, so the two must change together.
constexpr int32_t k_nChaperoneError = -401;
constexpr int32_t k_nBaseStationUninitialized = 201;
/// How much narrower than the text the action links are, and how wide the code is, unscaled.
constexpr int k_nActionIndent = 40;
constexpr int k_nErrorCodeWidth = 50;

// Truncates rather than rounds: 50 at a scale of 1.25 gives 62.
int Scaled(int nPixels) {
    return static_cast<int>(nPixels * GetDpiScale());
}

// Without a system status, the play-area state and the event both stay 0, and their names are then
// looked up for 0.
StatusAlertCondition_t ReadCondition(const CQLumetraStatusButton& button,
                                     const CQVRSystemStatus* pSystem) {
    StatusAlertCondition_t condition{
        .nStatusError = button.GetStatusError(),
        .nInitError = button.GetInitError(),
        .nChaperoneState = pSystem ? pSystem->GetChaperoneState() : 0,
        .nFarspireEvent = pSystem ? static_cast<int32_t>(pSystem->GetFarspireEvent()) : 0,
    };
    condition.sStatusErrorName = QString::fromLatin1(GetStatusErrorName(condition.nStatusError));
    condition.sInitErrorName = QString::fromLatin1(
        EVRInitErrorToString(static_cast<vr::EVRInitError>(condition.nInitError)));
    condition.sChaperoneStateName = ChaperoneCalibrationStateName(condition.nChaperoneState);
    condition.sFarspireEventName = QString::fromLatin1(CQVRStatusController::GetFarspireEventName(
        static_cast<uint32_t>(condition.nFarspireEvent)));
    return condition;
}

// The height is measured at nHeightWidth while the label gets nWidth, so callers pass both.
void FitHeight(QWidget* pLabel, int nWidth, int nHeightWidth) {
    // A label that does not wrap has one height for every width.
    const int nHeight = pLabel->heightForWidth(nHeightWidth);
    // A negative height is Qt's answer for a widget whose height does not depend on its width; the
    // size hint serves then.
    pLabel->resize(nWidth, nHeight >= 0 ? nHeight : pLabel->sizeHint().height());
}

} // namespace

// The button is dereferenced unchecked and must not be null, while the system status may be. After
// the early return below the label pointers are still null and no size has been set.
CQVRStatusAlertEntry::CQVRStatusAlertEntry(IStatusEntryOwner* pWindow, QWidget* pParent,
                                           const CQLumetraStatusButton* pButton, int nTextWidth,
                                           int nLeftInset, int nRightInset, bool bRoomSetupRunning)
    : CQVRBaseStatusEntry(pWindow, pParent) {
    setObjectName("StatusAlertEntry");
    // Polishing applies the style sheet, which can set status_alert_top and status_alert_bottom.
    // It has to follow the object name, which selectors may match, and come before Lay reads both
    // values.
    ensurePolished();
    const CQVRSystemStatus* pSystem = CQVRStatusController::Instance()->GetSystemStatus();
    const StatusAlertCondition_t condition = ReadCondition(*pButton, pSystem);
    const StatusAlertKeys_t keys = ChooseStatusAlertKeys(condition, HasStatusAlertHeaderText);
    if (IsInvalidStatusAlertKey(keys.sHeader)) {
        LogInfo("[Status Alert] Invalid Entry: (System: %d/%d %d) (Button: %d/%d)\n",
                pSystem ? static_cast<int>(pSystem->GetStateCode()) : 0,
                pSystem ? pSystem->GetStateDetail() : 0, pButton->GetTrackedObjectStatus() ? 0 : 1,
                condition.nStatusError, condition.nInitError);
        m_bValid = false;
        return;
    }
    // Room setup is about to initialise the base stations: their complaint would be stale.
    const bool bHideActions = condition.nStatusError == k_nChaperoneError &&
                              condition.nChaperoneState == k_nBaseStationUninitialized &&
                              bRoomSetupRunning;
    // Such an entry is invalid, yet it is still built and laid out in full, unlike the one that
    // returned above.
    if (bHideActions)
        m_bValid = false;

    const StatusAlertTexts_t texts = LookUpStatusAlertTexts(keys);
    const QString sStateName = VRStateName(static_cast<vr::EVRState>(pButton->GetState()));
    m_pHeader = AddLabel("Header", sStateName);
    m_pHeader->setTextFormat(Qt::PlainText);
    // Headers longer than the text width go on over more lines rather than being cut off.
    m_pHeader->setWordWrap(true);
    m_pHeader->setText(texts.sHeader);
    m_pDescription = AddLabel("Description", sStateName);
    m_pDescription->setTextFormat(Qt::PlainText);
    m_pDescription->setWordWrap(true);
    m_pDescription->setText(texts.sDescription);
    // Without a first action the pointer stays null, which Lay checks.
    if (texts.firstAction) {
        m_pFirstAction = AddLabel("FirstAction", sStateName);
        m_pFirstAction->setWordWrap(true);
        m_pFirstAction->SetLink(texts.firstAction->sText, texts.firstAction->sUrl);
        // Hiding a link does not close the gap, as Lay counts its height either way.
        m_pFirstAction->setVisible(!bHideActions);
    }
    m_pAction = AddLabel("Action", sStateName);
    m_pAction->setWordWrap(true);
    m_pAction->SetLink(texts.action.sText, texts.action.sUrl);
    m_pAction->setVisible(!bHideActions);
    m_pErrorCode = AddLabel("ErrorCode", {});
    m_pErrorCode->setAlignment(Qt::AlignRight);
    m_pErrorCode->setText(FormatStatusAlertErrorCode(condition));

    Lay(nTextWidth, nLeftInset, nRightInset);
    LogInfo("[Status Alert] %s %s\n", m_pHeader->text().toLatin1().constData(),
            m_pErrorCode->text().toLatin1().constData());
}

CQQuarnStatusAlertLabel* CQVRStatusAlertEntry::AddLabel(const char* pchName,
                                                        const QString& sStateName) {
    auto* pLabel = new CQQuarnStatusAlertLabel(this);
    pLabel->setObjectName(pchName);
    // The state's name becomes a property set to true, so that style rules can select on it. It
    // must be set before the label is polished.
    if (!sStateName.isEmpty())
        pLabel->setProperty(sStateName.toLatin1().constData(), true);
    // The link colour comes from the style sheet, and the links are written with it.
    pLabel->ensurePolished();
    return pLabel;
}

// Stacks the labels with one pixel between them. With no margin, a text width of 400, insets 10
// and 20, top and bottom 5, and heights of 30 for the header, 40 for the description and 20 for
// each of two links, the tops are 5, 36, 77 and 98, and the entry is 430 by 123.
void CQVRStatusAlertEntry::Lay(int nTextWidth, int nLeftInset, int nRightInset) {
    const int nX = contentsMargins().left() + nLeftInset;
    FitHeight(m_pHeader, nTextWidth, nTextWidth);
    m_pHeader->move(nX, m_nAlertTop);
    FitHeight(m_pDescription, nTextWidth, nTextWidth);
    m_pDescription->move(nX, m_pHeader->y() + m_pHeader->height() + 1);
    int nY = m_pDescription->y() + m_pDescription->height() + 1;
    const int nActionWidth = nTextWidth - Scaled(k_nActionIndent);
    if (m_pFirstAction) {
        FitHeight(m_pFirstAction, nActionWidth, nTextWidth);
        m_pFirstAction->move(nX, nY);
        nY += m_pFirstAction->height() + 1;
    }
    FitHeight(m_pAction, nActionWidth, nTextWidth);
    m_pAction->move(nX, nY);
    FitHeight(m_pErrorCode, Scaled(k_nErrorCodeWidth), nTextWidth);
    // The code shares the last link's line and ends at the right edge of the text column.
    m_pErrorCode->move(nTextWidth + nLeftInset - m_pErrorCode->width(), nY);
    const QSize size(nTextWidth + nLeftInset + nRightInset,
                     nY + m_pAction->height() + m_nAlertBottom);
    resize(size);
    setFixedSize(size);
    updateGeometry();
}
