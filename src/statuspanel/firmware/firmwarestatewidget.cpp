#include "statuspanel/firmware/firmwarestatewidget.h"

#include "statuspanel/firmware/firmwarelinklabel.h"
#include "statuspanel/firmware/firmwarewizard.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString Tr(const char* pchToken) {
    return QCoreApplication::translate("CQFirmwareStateWidget", pchToken);
}

QLabel* NamedLabel(const char* pchName, const QString& sText, QWidget* pParent) {
    auto* pLabel = new QLabel(sText, pParent);
    pLabel->setObjectName(QLatin1String(pchName));
    return pLabel;
}

} // namespace

CQFirmwareStateWidget::CQFirmwareStateWidget(CQVRFirmwareWizard* pWizard)
    : QWidget(pWizard), m_pWizard(pWizard) {
    setObjectName(QStringLiteral("State"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addStretch();

    auto* pColumns = new QHBoxLayout;
    auto* pLeft = new QVBoxLayout;
    m_pImage = NamedLabel("FirmwareImage", {}, this);
    const QPixmap image(QStringLiteral("icons:update_shutdown.png"));
    m_pImage->setPixmap(image);
    m_pImage->setFixedSize(image.size());
    pLeft->addWidget(m_pImage);
    pLeft->addStretch();
    pColumns->addLayout(pLeft);

    auto* pRight = new QVBoxLayout;
    m_pBusyLabel = new QLabel(this);
    m_pBusyMovie = new QMovie(QStringLiteral("icons:icon_loading.gif"), {}, this);
    m_pBusyMovie->setCacheMode(QMovie::CacheAll);
    m_pBusyLabel->setMovie(m_pBusyMovie);
    m_pBusyLabel->hide();
    pRight->addWidget(m_pBusyLabel);

    const auto makeText = [&](const char* pchName, const char* pchToken) {
        auto* pLabel = new CQFirmwareLinkLabel(pWizard, this);
        pLabel->setObjectName(QLatin1String(pchName));
        pLabel->setWordWrap(true);
        pLabel->setText(Tr(pchToken));
        return pLabel;
    };
    m_pUpperText = makeText("UpperText", "FirmwareWizard_State_UpperText");
    pRight->addWidget(m_pUpperText);

    m_pProgressRow = new QFrame(this);
    m_pProgressRow->setObjectName(QStringLiteral("ProgressTextRow"));
    auto* pProgress = new QHBoxLayout(m_pProgressRow);
    pProgress->setContentsMargins(0, 0, 0, 0);
    pProgress->addWidget(
        NamedLabel("ProgressTextLeft", Tr("FirmwareWizard_ProgressTextLeft"), m_pProgressRow));
    m_pProgressCounter = NamedLabel("ProgressTextCounter", QStringLiteral("1"), m_pProgressRow);
    pProgress->addWidget(m_pProgressCounter);
    pProgress->addWidget(
        NamedLabel("ProgressTextMiddle", Tr("FirmwareWizard_ProgressTextMiddle"), m_pProgressRow));
    m_pProgressTotal = NamedLabel("ProgressTextTotal", QStringLiteral("1"), m_pProgressRow);
    pProgress->addWidget(m_pProgressTotal);
    pProgress->addWidget(
        NamedLabel("ProgressTextRight", Tr("FirmwareWizard_ProgressTextRight"), m_pProgressRow));
    m_pProgressFirmwareType =
        NamedLabel("ProgressTextFirmwareType", QStringLiteral("1"), m_pProgressRow);
    pProgress->addWidget(m_pProgressFirmwareType);
    m_pProgressDetail = new QLabel(m_pProgressRow);
    pProgress->addWidget(m_pProgressDetail);
    pProgress->addStretch();
    m_pProgressRow->hide();
    pRight->addWidget(m_pProgressRow);

    m_pMiddleText = makeText("MiddleText", "FirmwareWizard_State_MiddleText");
    pRight->addWidget(m_pMiddleText);
    m_pLowerText = makeText("LowerText", "FirmwareWizard_State_LowerText");
    pRight->addWidget(m_pLowerText);
    pRight->addStretch();
    pColumns->addLayout(pRight, 1);
    pLayout->addLayout(pColumns);
    pLayout->addStretch();

    auto* pButtonRow = new QFrame(this);
    pButtonRow->setObjectName(QStringLiteral("ButtonRow"));
    auto* pButtons = new QHBoxLayout(pButtonRow);
    pButtons->addStretch();
    m_pLeftButton = new QPushButton(Tr("MessageBox_Yes"), pButtonRow);
    m_pLeftButton->setObjectName(QStringLiteral("LeftButton"));
    m_pRightButton = new QPushButton(Tr("MessageBox_Cancel"), pButtonRow);
    m_pRightButton->setObjectName(QStringLiteral("RightButton"));
    pButtons->addWidget(m_pLeftButton);
    pButtons->addWidget(m_pRightButton);
    pLayout->addWidget(pButtonRow);
}

void CQFirmwareStateWidget::SetPage(const FirmwareWizardPage& page) {
    m_pWizard->SetTitle(page.title);
    m_pLeftButton->disconnect(SIGNAL(clicked()));
    m_pRightButton->disconnect(SIGNAL(clicked()));

    if (page.icon.isEmpty()) {
        m_pImage->hide();
    } else {
        const QPixmap image(page.icon);
        m_pImage->setPixmap(image);
        m_pImage->setFixedSize(image.size());
        m_pImage->show();
    }

    m_pBusyLabel->setVisible(page.busy);
    if (page.busy)
        m_pBusyMovie->start();
    else
        m_pBusyMovie->stop();
    const FirmwareDeviceRecord* pTarget = m_pWizard->GetTarget();
    if (page.busy && pTarget) {
        m_pProgressCounter->setText(QStringLiteral("1"));
        m_pProgressTotal->setText(QString::number(pTarget->plan.size()));
        m_pProgressFirmwareType->clear();
        m_pProgressDetail->clear();
        m_pProgressRow->show();
    } else {
        m_pProgressRow->hide();
    }

    if (page.upperText.isEmpty()) {
        m_pUpperText->hide();
    } else {
        m_pUpperText->show();
        m_pUpperText->setProperty("Success", page.success);
        m_pUpperText->setProperty("Failure", page.failure);
        if (page.upperLink.isEmpty())
            m_pUpperText->setText(page.upperText.toHtmlEscaped());
        else
            m_pUpperText->SetLink(page.upperText, page.upperLink);
        m_pUpperText->style()->unpolish(m_pUpperText);
        m_pUpperText->style()->polish(m_pUpperText);
    }
    ApplyText(m_pMiddleText, page.middleText);
    ApplyText(m_pLowerText, page.lowerText);
    ApplyButton(m_pLeftButton, page.button1Text, page.button1Slot);
    ApplyButton(m_pRightButton, page.button2Text, page.button2Slot);
}

void CQFirmwareStateWidget::ApplyText(QLabel* pLabel, const QString& sText) {
    pLabel->setText(sText.toHtmlEscaped());
    pLabel->setVisible(!sText.isEmpty());
}

void CQFirmwareStateWidget::ApplyButton(QPushButton* pButton, const QString& sText,
                                        FirmwareWizardPage::ButtonSlot_t pfnSlot) {
    pButton->setText(sText);
    pButton->setVisible(!sText.isEmpty());
    if (pfnSlot)
        connect(pButton, &QPushButton::clicked, m_pWizard, pfnSlot);
}

void CQFirmwareStateWidget::ShowStepProgress(EFirmwareUpdateType eType) {
    int nStep = 1;
    if (const FirmwareDeviceRecord* pTarget = m_pWizard->GetTarget()) {
        const auto nTotal = static_cast<int>(pTarget->plan.size());
        const int nStarted = nTotal - static_cast<int>(pTarget->pending.size());
        if (nTotal > 0 && nStarted > 0)
            nStep = std::min(nStarted, nTotal);
    }
    m_pProgressCounter->setText(QString::number(nStep));
    if (static_cast<size_t>(eType) < k_firmwareUpdateTypeTokens.size()) {
        const char* pchDisplay = k_firmwareUpdateTypeTokens[eType].pchDisplayToken;
        m_pProgressFirmwareType->setText(
            *pchDisplay ? QCoreApplication::translate("CQVRFirmwareWizard", pchDisplay)
                        : QString());
    } else {
        m_pProgressFirmwareType->clear();
    }
    m_pProgressDetail->clear();
}

void CQFirmwareStateWidget::SetStepDetail(const QString& sDetail) {
    m_pProgressDetail->setText(sDetail);
}
