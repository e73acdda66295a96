/*
 * Turns one device's subject data into the widgets of a popover entry, in two steps whose order
 * matters. A text step first fills the string members from translation tokens that share a stem,
 * and BuildLayout then makes labels from those strings. Warnings do the first step in BuildTexts,
 * the description in BuildStateTexts, and subclasses replace single strings after TakeTexts has
 * filled them all. A string of one blank means "show nothing here", or for a URL "no link".
 */
#include "statuspanel/window/statuswindowwidgets/statuspopoverentry.h"

#include "statuspanel/window/statuscodes.h"
#include "statuspanel/window/statuswindowwidgets/batterylabel.h"
#include "statuspanel/window/statuswindowwidgets/statuspopover.h"
#include "statuspanel/window/vrstate.h"
#include "statuspanel/window/weblinks.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr const char* k_pchPairingWizard = "statuspanel://pairingwizard";

// A translation marks a text as absent with one blank, because Translate turns an empty one back
// into its token.
bool IsOneBlank(const QString& sText) {
    return sText == QLatin1String(" ");
}

/// A label of plain text: the texts hold names that devices, drivers and applications chose.
CQQuarnStatusPopoverLabel* MakeLabel(const char* pchName, QWidget* pParent) {
    auto* pLabel = new CQQuarnStatusPopoverLabel(pParent);
    pLabel->setObjectName(pchName);
    pLabel->setTextFormat(Qt::PlainText);
    return pLabel;
}

/// The label shows a link, or plain text where the URL is one blank.
void SetActionText(CQQuarnStatusPopoverLabel* pLabel, const QString& sText, const QString& sUrl) {
    if (IsOneBlank(sUrl)) {
        pLabel->setTextFormat(Qt::PlainText);
        pLabel->setText(sText);
        return;
    }
    // The link's colour comes from the style sheets, which reach a new label only once polished.
    pLabel->ensurePolished();
    pLabel->setTextFormat(Qt::RichText);
    pLabel->setText(BuildPopoverLink(sText, sUrl, pLabel->GetLinkColor()));
}

/// The stem of a warning's token family: Popover_ and the family's name.
QString WarningStem(const char* pchFamily) {
    return QStringLiteral("Popover_") + QLatin1String(pchFamily);
}

} // namespace

CQQuarnStatusPopoverLabel::CQQuarnStatusPopoverLabel(QWidget* pParent) : QLabel(pParent) {
    setOpenExternalLinks(true);
}

// The entry keeps its own copy of the subject, so a later change of the device shows only in a
// newly built entry. As a child of the popover it is deleted with it.
CQVRStatusPopoverEntry::CQVRStatusPopoverEntry(CQVRStatusPopover* pPopover,
                                               const PopoverSubject_t& subject)
    : QFrame(pPopover), m_pPopover(pPopover), m_subject(subject) {}

// Qt returns the source text when it finds no translation, so a missing text shows up as its own
// token, and an empty one is made to do the same.
QString CQVRStatusPopoverEntry::Translate(const QString& sToken) {
    const QByteArray token = sToken.toUtf8();
    const QString sText = QCoreApplication::translate("CQVRStatusPopoverEntry", token.constData());
    return sText.isEmpty() ? sToken : sText;
}

// The stem Popover_NoQuarnWarning, for instance, reads Popover_NoQuarnWarning_Header and its three
// siblings. Only the URL has its "%1" filled here; one in the description stays for the caller's
// arg().
void CQVRStatusPopoverEntry::TakeTexts(const QString& sStem) {
    const QString sIndex = QString::number(m_subject.nDeviceIndex);
    m_sHeader = Translate(sStem + QLatin1String("_Header"));
    m_sDescription = Translate(sStem + QLatin1String("_Description"));
    m_sAction = Translate(sStem + QLatin1String("_Action"));
    m_sActionUrl = Translate(sStem + QLatin1String("_ActionURL"));
    m_sActionUrl.replace(QLatin1String("%1"), sIndex);
}

// Call it once, after the texts are set: it installs the entry's layout and reads the strings as
// they stand.
void CQVRStatusPopoverEntry::BuildLayout(int nWidth, int, int, bool bWithBattery) {
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(contentsMargins());
    const QString sState = VRStateName(static_cast<vr::EVRState>(m_subject.nVRState));
    // The state's name itself becomes a property with the value true, which style sheet rules can
    // select on.
    const auto markState = [&](QWidget* pLabel) { pLabel->setProperty(qPrintable(sState), true); };

    m_pHeaderLabel = MakeLabel("Header", this);
    m_pHeaderLabel->setText(m_sHeader);
    // A header longer than a narrow window goes on below, rather than being cut off.
    m_pHeaderLabel->setWordWrap(true);
    m_pHeaderLabel->setFixedWidth(nWidth);
    m_pHeaderLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_pHeaderLabel->setVisible(!IsOneBlank(m_sHeader));
    // Set before polishing, since the style sheet looks at the property then, and the font it
    // picks decides the height measured below.
    markState(m_pHeaderLabel);
    // Measured in the style sheet's bold font for the state.
    m_pHeaderLabel->ensurePolished();
    m_pHeaderLabel->setFixedHeight(m_pHeaderLabel->heightForWidth(nWidth));
    pLayout->addWidget(m_pHeaderLabel);

    m_pDescriptionLabel = MakeLabel("Description", this);
    m_pDescriptionLabel->setText(m_sDescription);
    m_pDescriptionLabel->setWordWrap(true);
    m_pDescriptionLabel->setFixedWidth(nWidth);
    // Measured in the style sheet's font.
    m_pDescriptionLabel->ensurePolished();
    m_pDescriptionLabel->setFixedHeight(m_pDescriptionLabel->heightForWidth(nWidth));
    m_pDescriptionLabel->setVisible(!IsOneBlank(m_sDescription));
    markState(m_pDescriptionLabel);
    pLayout->addWidget(m_pDescriptionLabel);

    // Both strings must be filled. TakeTexts leaves them empty, so an entry that sets neither gets
    // no such line.
    if (!m_sFirstAction.isEmpty() && !m_sFirstActionUrl.isEmpty()) {
        m_pFirstActionLabel = MakeLabel("FirstAction", this);
        SetActionText(m_pFirstActionLabel, m_sFirstAction, m_sFirstActionUrl);
        markState(m_pFirstActionLabel);
        pLayout->addWidget(m_pFirstActionLabel);
    }

    auto* pRow = new QHBoxLayout();
    m_pActionLabel = MakeLabel("Action", this);
    SetActionText(m_pActionLabel, m_sAction, m_sActionUrl);
    // Only the label is hidden for a blank action; the row stays for the battery and the mode to
    // its right.
    m_pActionLabel->setVisible(!IsOneBlank(m_sAction));
    markState(m_pActionLabel);
    pRow->addWidget(m_pActionLabel);
    pRow->addStretch();
    // A device that is off shows no battery, even if it provides one.
    if (bWithBattery && m_subject.nVRState != vr::VRState_Off && m_subject.bHasStatusObject &&
        m_subject.bProvidesBattery) {
        m_pBatteryLabel = new CQLumetraBatteryLabel(this, false);
        m_pBatteryLabel->setObjectName("Battery");
        m_pBatteryLabel->SetBatteryLevel(m_subject.flBatteryLevel, m_subject.bCharging);
        pRow->addWidget(m_pBatteryLabel);
    }
    // Made for every entry but hidden, so that an override can fill and show it after this method
    // has run.
    m_pModeLabel = new QLabel(this);
    m_pModeLabel->setObjectName("Mode");
    m_pModeLabel->setTextFormat(Qt::PlainText);
    m_pModeLabel->hide();
    pRow->addWidget(m_pModeLabel);
    pLayout->addLayout(pRow);

    m_pDivider = new CQLumetraPopoverHorizontalDivider(this);
    m_pDivider->setFixedWidth(nWidth);
    pLayout->addWidget(m_pDivider);
    pLayout->addStretch();
}

// Does nothing before BuildLayout, when there is no divider yet.
void CQVRStatusPopoverEntry::HideDivider() {
    if (m_pDivider)
        m_pDivider->hide();
}

// BuildTexts stays the empty base version for this class, so the texts come only from calling this
// before BuildLayout.
void CQVRStatusPopoverDescription::BuildStateTexts() {
    const QString sStem = PopoverDescriptionStem(m_subject);
    TakeTexts(sStem);
    const QString sIndex = QString::number(m_subject.nDeviceIndex);
    // An untranslated first action is no first action.
    const auto optional = [&](const char* pchSuffix) {
        const QString sToken = sStem + QLatin1String(pchSuffix);
        const QString sText = Translate(sToken);
        return sText == sToken ? QString() : sText;
    };
    m_sFirstAction = optional("_FirstAction");
    m_sFirstActionUrl = optional("_FirstActionURL");
    m_sFirstActionUrl.replace(QLatin1String("%1"), sIndex);
    // The whole URL must match. Without the ability to pair, the line is dropped by emptying both
    // strings, which BuildLayout then skips.
    if (m_sFirstActionUrl == QLatin1String(k_pchPairingWizard) && !m_subject.bCanPairControllers) {
        m_sFirstAction.clear();
        m_sFirstActionUrl.clear();
    }
}

void CQVRStatusPopoverDescription::BuildLayout(int nWidth, int nLeft, int nRight,
                                               bool bWithBattery) {
    // Must come first, as it creates the mode and action labels changed below.
    CQVRStatusPopoverEntry::BuildLayout(nWidth, nLeft, nRight, bWithBattery);
    if (m_subject.nDeviceClass != 4)
        return;
    const QString sMode = m_subject.sModeLabel.toUpper();
    if (m_subject.bHasStatusObject && !sMode.isEmpty()) {
        // The length picks the wording: "b" becomes "B", one character, and takes the mode text,
        // while "12" takes the channel text.
        const char* pchToken =
            sMode.size() == 1 ? "BaseStation_Mode_Text" : "BaseStation_Channel_Text";
        m_pModeLabel->setText(
            QCoreApplication::translate("CQVRStatusPopoverDescription", pchToken).arg(sMode));
        m_pModeLabel->show();
    }
    // isVisibleTo ignores that the entry is not on screen yet, where isVisible would be false. An
    // action hidden for its blank text thus stays hidden.
    m_pActionLabel->setVisible(m_pActionLabel->isVisibleTo(this) && m_subject.bHasStatusObject &&
                               m_subject.bCanIdentify);
}

void CQVRStatusPopoverNoQuarnWarning::BuildTexts() {
    TakeTexts(WarningStem("NoQuarnWarning"));
}

void CQVRStatusPopoverChaperoneWarning::BuildTexts() {
    // The state's name is the whole stem here, without WarningStem's prefix.
    TakeTexts(ChaperoneCalibrationStateName(m_subject.nChaperoneState));
}

// The family's own action stands unless an update is needed and it is known whether the device
// updates manually. A manual update changes at most the URL, an automatic one both text and URL.
void CQVRStatusPopoverFirmwareUpdateNeededWarning::BuildTexts() {
    const QString sStem = WarningStem("FirmwareUpdateNeededWarning");
    TakeTexts(sStem);
    if (!m_subject.bNeedsFirmwareUpdate || !m_subject.updatesManually)
        return;
    if (*m_subject.updatesManually) {
        // The address is the device's; the desktop opens only a web page from it.
        if (IsWebUrl(m_subject.sManualUpdateUrl))
            m_sActionUrl = m_subject.sManualUpdateUrl;
        return;
    }
    m_sAction = Translate(sStem + QLatin1String("_Action_AutomaticUpdate"));
    m_sActionUrl =
        QStringLiteral("statuspanel://firmwareupdate/?index=%1").arg(m_subject.nDeviceIndex);
}

void CQVRStatusPopoverConnectionRefusedByQuarn::BuildTexts() {
    TakeTexts(WarningStem("ConnectionRefusedByQuarn"));
}

void CQVRStatusPopoverDirectModeDriverUpdate::BuildTexts() {
    const QString sStem = WarningStem("DirectModeDriverUpdate");
    TakeTexts(sStem);
    // Passing both versions in one call fills "%1" and "%2" together, so a percent sign within the
    // first version is not taken for a placeholder.
    m_sDescription = m_sDescription.arg(m_subject.sGraphicsDriverVersion,
                                        m_subject.sRequiredGraphicsDriverVersion);
    // Vendors 1 and 2 have URL tokens of their own, which replace the family's; any other number
    // leaves the URL empty.
    const char* pchVendor = m_subject.nGraphicsVendor == 1   ? "_ActionURL_NVIDIA"
                            : m_subject.nGraphicsVendor == 2 ? "_ActionURL_AMD"
                                                             : nullptr;
    m_sActionUrl = pchVendor ? Translate(sStem + QLatin1String(pchVendor)) : QString();
}

void CQVRStatusPopoverBaseStationsTooFarApart::BuildTexts() {
    TakeTexts(WarningStem("BaseStationsTooFarApart"));
    // Three significant digits: 5.678 is shown as 5.68 and 12.34 as 12.3.
    m_sDescription = m_sDescription.arg(QString::number(m_subject.flBaseStationDistance, 'g', 3));
}

void CQVRStatusPopoverSeeOnlyOneBase::BuildTexts() {
    TakeTexts(WarningStem("SeeOnlyOneBase"));
}
