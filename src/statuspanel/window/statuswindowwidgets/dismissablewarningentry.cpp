/*
 * Builds the entry for one dismissable warning and handles its buttons. The constructor only
 * stores what it is given; BuildTexts then turns the warning's name into translated strings, and
 * BuildLayout makes labels and buttons from them, so the calls must come in that order. A click on
 * Dismiss goes to the status controller, while the action button opens the address built with the
 * texts.
 */
#include "statuspanel/window/statuswindowwidgets/dismissablewarningentry.h"

#include "statuspanel/window/statuswindowwidgets/dismissablewarningwidgets.h"
#include "statuspanel/window/statuswindowwidgets/statusdismissablewarning.h"
#include "statuspanel/window/vrstatuscontroller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Qt returns the source text when no translation is found, so a missing text shows up as its
// token.
QString Translate(const QString& sToken) {
    return QCoreApplication::translate("CQVRDismissableWarningEntry", sToken.toUtf8().constData());
}

/// An empty translation shows the token itself.
QString TranslateOrToken(const QString& sToken) {
    const QString sText = Translate(sToken);
    return sText.isEmpty() ? sToken : sText;
}

// A translation of a single space is how a warning says that it has no such part; an empty one
// would bring up the token instead.
bool IsOneBlank(const QString& sText) {
    return sText == QLatin1String(" ");
}

/// Fills "%1", "%2"... with the arguments that the text has placeholders for.
QString WithArguments(QString sText, const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The pattern becomes "%1" for the first argument and "%2" for the second. A text that has
        // only "%1" takes the first of two arguments and skips the other, which spares Qt's
        // warning about a missing placeholder.
        if (sText.contains(QStringLiteral("%%1").arg(i + 1)))
            sText = sText.arg(arguments[i]);
    }
    return sText;
}

/// The warnings whose entry says when they were detected.
constexpr EDismissableWarning k_rTimedWarnings[] = {
    EDismissableWarning{1} << 2,  // OpticalBasestationSyncWarning
    EDismissableWarning{1} << 3,  // BasestationSingleBaseModeHint
    EDismissableWarning{1} << 5,  // MissedFrames
    EDismissableWarning{1} << 14, // WindowsAeroDisabled
    EDismissableWarning{1} << 22, // BasestationsSyncOnBeamChannelConflict
};

/// A label of plain text: warning texts carry names of applications and devices, which are no
/// markup.
CQVRDismissableWarningLabel* MakeLabel(const char* pchName, const QString& sText, int nWidth,
                                       QWidget* pParent) {
    auto* pLabel = new CQVRDismissableWarningLabel(pParent);
    pLabel->setObjectName(pchName);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setText(sText);
    pLabel->setWordWrap(true);
    pLabel->setFixedWidth(nWidth);
    return pLabel;
}

} // namespace

CQDismissableWarningPushButton::CQDismissableWarningPushButton(QWidget* pParent)
    : QPushButton(pParent) {
    connect(this, &QPushButton::clicked, this, &CQDismissableWarningPushButton::OnClicked);
}

void CQDismissableWarningPushButton::OnClicked(bool) {
    // With no address set, a click has no effect here and is left to the other slots connected to
    // the button.
    if (!m_sUrl.isEmpty())
        QDesktopServices::openUrl(QUrl(m_sUrl, QUrl::TolerantMode));
}

CQVRDismissableWarningEntry::CQVRDismissableWarningEntry(CQVRStatusDismissableWarning* pFrame,
                                                         IStatusEntryOwner* pOwner,
                                                         EDismissableWarning eWarning,
                                                         const QStringList& arguments,
                                                         const QDateTime& raised)
    : CQVRBaseStatusEntry(pOwner, pFrame), m_pFrame(pFrame), m_arguments(arguments),
      m_eWarning(eWarning), m_raised(raised) {}

void CQVRDismissableWarningEntry::BuildTexts() {
    // The name is part of each token: a warning named MissedFrames would look up
    // "Warning_MissedFrames_Header", and likewise its description, action and address.
    const QString sName = CDismissableWarningStore::GetName(m_eWarning);
    m_sHeader = TranslateOrToken(QStringLiteral("Warning_%1_Header").arg(sName));
    m_sDescription = WithArguments(
        TranslateOrToken(QStringLiteral("Warning_%1_Description").arg(sName)), m_arguments);
    m_sAction = TranslateOrToken(QStringLiteral("Warning_%1_Action").arg(sName));
    m_sActionUrl = WithArguments(
        TranslateOrToken(QStringLiteral("Warning_%1_ActionURL").arg(sName)), m_arguments);
    // Compared by equality, so the entry's warning has to be a single flag; a combination of flags
    // would match nothing in the table and get no time.
    if (std::ranges::find(k_rTimedWarnings, m_eWarning) != std::end(k_rTimedWarnings)) {
        // Both values go in with one call, so a percent sign in the translated word is not taken
        // for a placeholder. The time format is itself a translation and can differ by language.
        m_sTimeText = QStringLiteral("%1: %2").arg(
            Translate(QStringLiteral("DismissableWarning_Detected")),
            m_raised.toString(Translate(QStringLiteral("DismissableWarning_TimeFormat"))));
    }
}

// To be called once per entry, as a widget takes only one layout. The labels copy the strings
// here, so later changes to the members do not reach them.
void CQVRDismissableWarningEntry::BuildLayout(int nWidth, int, int) {
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(contentsMargins());

    m_pHeaderLabel = MakeLabel("Header", m_sHeader, nWidth, this);
    m_pHeaderLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_pHeaderLabel->setVisible(!IsOneBlank(m_sHeader));
    pLayout->addWidget(m_pHeaderLabel);

    m_pDescriptionLabel = MakeLabel("Description", m_sDescription, nWidth, this);
    // Measured in the style sheet's font.
    m_pDescriptionLabel->ensurePolished();
    // Wrapped text needs more height the narrower it is. The height is fixed for exactly the width
    // that MakeLabel has set, so the layout cannot cut off lines.
    m_pDescriptionLabel->setFixedHeight(m_pDescriptionLabel->heightForWidth(nWidth));
    m_pDescriptionLabel->setVisible(!IsOneBlank(m_sDescription));
    pLayout->addWidget(m_pDescriptionLabel);

    // The time label is created only for the timed warnings; for the others m_pTimeLabel is not
    // assigned here.
    if (!m_sTimeText.isEmpty()) {
        m_pTimeLabel = MakeLabel("Time", m_sTimeText, nWidth, this);
        pLayout->addWidget(m_pTimeLabel);
    }

    auto* pRow = new CQDismissableWarningButtonRow(this);
    auto* pRowLayout = new QHBoxLayout(pRow);
    m_pDismissButton = new CQDismissableWarningPushButton(pRow);
    m_pDismissButton->setObjectName("DismissButton");
    m_pDismissButton->setText(Translate(QStringLiteral("DismissableWarning_DismissButton")));
    connect(m_pDismissButton, &QPushButton::clicked, this,
            &CQVRDismissableWarningEntry::OnDismissButtonClicked);
    m_pActionButton = new CQDismissableWarningPushButton(pRow);
    m_pActionButton->setObjectName("ActionButton");
    m_pActionButton->setText(m_sAction);
    m_pActionButton->SetUrl(m_sActionUrl);
    m_pActionButton->setVisible(!IsOneBlank(m_sAction));
    // Spare width is shared one to six in favour of the action button. If that one is hidden, the
    // layout passes over it and Dismiss has the row to itself.
    pRowLayout->addWidget(m_pDismissButton, 1);
    pRowLayout->addWidget(m_pActionButton, 6);
    pLayout->addWidget(pRow);
    // Takes up surplus height, so that the contents stay together at the top.
    pLayout->addStretch();
}

void CQVRDismissableWarningEntry::OnDismissButtonClicked() {
    qDebug() << "CQVRDismissableWarningEntry::OnDismissButtonClicked";
    CQVRStatusController* pController = CQVRStatusController::Instance();
    // The dismissal comes before the refresh and the check, so that the check already finds the
    // warning dismissed.
    pController->DismissWarning(m_eWarning, false);
    pController->RequestStatusRefresh();
    // The check rebuilds the frame, which lets this entry and its button go only once their
    // click has returned.
    pController->OnCheckStatusNow();
}
