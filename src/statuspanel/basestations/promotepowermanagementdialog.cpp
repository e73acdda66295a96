#include "statuspanel/basestations/promotepowermanagementdialog.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/horizontalspacerwidget.h"
#include "statuspanel/kit/messageboxpushbutton.h"
#include "statuspanel/kit/verticalspacerwidget.h"
#include "vrcore/timer.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int k_nWidth = 500;
constexpr int k_nHeight = 250;
constexpr double k_flCountdownSeconds = 16;
constexpr int k_nTickMilliseconds = 1000;

QLabel* MakeExplanation(const QString& strText, QWidget* pParent) {
    auto* pLabel = new QLabel(strText, pParent);
    pLabel->setWordWrap(true);
    pLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    return pLabel;
}

} // namespace

CQBaseStationPromotePM::CQBaseStationPromotePM(QWidget* pParent) : CQVRWindow(pParent) {
    SetTitle(QStringLiteral("Lumetra Exiting..."));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    SetCloseButtonVisible(false);
    SetEscapeClosesWindow(false);
    setMinimumSize(ScaledPixels(k_nWidth), ScaledPixels(k_nHeight));

    QWidget* pContent = ContentWidget();
    m_pPictureLabel = new QLabel(pContent);
    const QPixmap picture =
        ScalePixmapForDpi(QPixmap(QStringLiteral("icons:scan_base20_b.png")), 1.0);
    m_pPictureLabel->setPixmap(picture);
    m_pPictureLabel->setFixedSize(picture.size());
    m_pExplanationLabel = MakeExplanation(tr("BS_PromotePowerManagement_Explanation"), pContent);
    m_pEnableCheckBox = new QCheckBox(tr("BS_PromotePowerManagement_Enable"), pContent);
    m_pEnableCheckBox->setChecked(true);
    m_pSecondExplanationLabel =
        MakeExplanation(tr("BS_PromotePowerManagement_Explanation2"), pContent);
    m_pExitButton = new CQMessageBoxPushButton;
    m_pExitButton->setDefault(true);
    connect(m_pExitButton, &QPushButton::clicked, this, &CQBaseStationPromotePM::OnExitClicked);

    auto* pPictureColumn = new QVBoxLayout;
    pPictureColumn->addWidget(m_pPictureLabel);
    pPictureColumn->addStretch();
    auto* pTextColumn = new QVBoxLayout;
    pTextColumn->addWidget(m_pExplanationLabel);
    pTextColumn->addWidget(m_pEnableCheckBox);
    pTextColumn->addWidget(m_pSecondExplanationLabel);
    pTextColumn->addWidget(new CQVerticalSpacerWidget(5));
    pTextColumn->addStretch();
    auto* pRow = new QHBoxLayout;
    pRow->addLayout(pPictureColumn);
    pRow->addWidget(new CQHorizontalSpacerWidget(15));
    pRow->addLayout(pTextColumn);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pExitButton);

    m_pMainLayout = new QVBoxLayout(pContent);
    m_pMainLayout->addLayout(pRow);
    m_pMainLayout->addStretch();
    m_pMainLayout->addLayout(pButtons);
    UpdateButtonText();
}

QSize CQBaseStationPromotePM::sizeHint() const {
    return {k_nWidth, k_nHeight};
}

void CQBaseStationPromotePM::UpdateButtonText() {
    const double flElapsed = GetSecondsSinceStart() - m_flShowTime;
    const int nLeft = std::clamp(static_cast<int>(k_flCountdownSeconds - flElapsed), 0, 15);
    m_pExitButton->setText(tr("BS_PromotePowerManagement_ExitNow").arg(nLeft));
}

void CQBaseStationPromotePM::showEvent(QShowEvent* pEvent) {
    CQVRWindow::showEvent(pEvent);
    m_flShowTime = GetSecondsSinceStart();
    UpdateButtonText();
    QTimer::singleShot(k_nTickMilliseconds, this, &CQBaseStationPromotePM::OnIntervalTimeout);
}

void CQBaseStationPromotePM::OnIntervalTimeout() {
    if (GetSecondsSinceStart() - m_flShowTime >= k_flCountdownSeconds) {
        close();
        return;
    }
    UpdateButtonText();
    QTimer::singleShot(k_nTickMilliseconds, this, &CQBaseStationPromotePM::OnIntervalTimeout);
}

void CQBaseStationPromotePM::OnExitClicked() {
    close();
}

void CQBaseStationPromotePM::closeEvent(QCloseEvent* pEvent) {
    emit SIG_Closed(m_pEnableCheckBox->isChecked());
    pEvent->accept();
}
