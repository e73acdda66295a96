#include "statuspanel/firmware/firmwareshutdownpages.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* ShutdownIcon(QWidget* pParent) {
    auto* pIcon = new QLabel(pParent);
    pIcon->setObjectName(QStringLiteral("LeftIcon"));
    const QPixmap picture(QStringLiteral("icons:update_shutdown.png"));
    pIcon->setPixmap(picture);
    pIcon->setFixedSize(picture.size());
    return pIcon;
}

QLabel* WrappedText(const char* pchName, const QString& sText, QWidget* pParent) {
    auto* pLabel = new QLabel(sText, pParent);
    pLabel->setObjectName(QLatin1String(pchName));
    pLabel->setWordWrap(true);
    return pLabel;
}

} // namespace

CQFirmwareShutdownVRAppsWidget::CQFirmwareShutdownVRAppsWidget(QWidget* pParent)
    : QWidget(pParent) {
    setObjectName(QStringLiteral("ShutdownVRApps"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addStretch();
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(ShutdownIcon(this));
    m_pTextContent = WrappedText("TextContent",
                                 QCoreApplication::translate("CQFirmwareShutdownVRAppsWidget",
                                                             "FirmwareWizard_Shutdown_TextContent"),
                                 this);
    m_pRecoveryText = WrappedText("TextContent_Recovery", {}, this);
    m_pTextContent->hide();
    m_pRecoveryText->hide();
    pRow->addWidget(m_pTextContent, 1);
    pRow->addWidget(m_pRecoveryText, 1);
    pLayout->addLayout(pRow);
    pLayout->addStretch();

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    auto* pYes = new QPushButton(
        QCoreApplication::translate("CQFirmwareShutdownVRAppsWidget", "MessageBox_Yes"), this);
    pYes->setObjectName(QStringLiteral("YesButton"));
    auto* pCancel = new QPushButton(
        QCoreApplication::translate("CQFirmwareShutdownVRAppsWidget", "MessageBox_Cancel"), this);
    pCancel->setObjectName(QStringLiteral("CancelButton"));
    connect(pYes, &QPushButton::clicked, this, &CQFirmwareShutdownVRAppsWidget::SIG_YesClicked);
    connect(pCancel, &QPushButton::clicked, this,
            &CQFirmwareShutdownVRAppsWidget::SIG_CancelClicked);
    pButtons->addWidget(pYes);
    pButtons->addWidget(pCancel);
    pLayout->addLayout(pButtons);
}

void CQFirmwareShutdownVRAppsWidget::ShowText(const QString& sInPlaceOfDefault) {
    m_pRecoveryText->setText(sInPlaceOfDefault);
    m_pRecoveryText->setVisible(!sInPlaceOfDefault.isEmpty());
    m_pTextContent->setVisible(sInPlaceOfDefault.isEmpty());
}

CQFirmwareWaitingForVRShutdownWidget::CQFirmwareWaitingForVRShutdownWidget(QWidget* pParent)
    : QWidget(pParent) {
    setObjectName(QStringLiteral("ShutdownVRApps"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addStretch();
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(ShutdownIcon(this));
    pRow->addWidget(
        WrappedText("TextContent",
                    QCoreApplication::translate("CQFirmwareWaitingForVRShutdownWidget",
                                                "FirmwareWizard_WaitingForShutdown_TextContent"),
                    this),
        1);
    pLayout->addLayout(pRow);
    pLayout->addStretch();
}
