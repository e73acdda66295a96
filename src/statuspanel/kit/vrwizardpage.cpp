/*
 * Lays out one wizard page from its description: an image on the left, the progress animation,
 * header, picture and texts on the right, and the buttons beneath. The constructor builds it all
 * and turns tokens into text by way of `Translate`; afterwards the page's own methods only start,
 * stop and query the animation. They do not follow the page's visibility, so the code that
 * switches pages has to call them. Button clicks go straight to slots of the wizard.
 */
#include "statuspanel/kit/vrwizardpage.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrwizard.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

namespace {

QString Translate(const QString& sToken) {
    // Kept in a variable because `constData()` points into this array, which has to outlive the
    // call below. `translate` hands back the token itself when no translation is installed for it.
    const QByteArray token = sToken.toLatin1();
    return QCoreApplication::translate("CQVRWizardPage", token.constData());
}

} // namespace

void CQVRWizardPage::SetLabelToken(QLabel* pLabel, const QString& sToken) {
    const QString sText = sToken.isEmpty() ? QString() : Translate(sToken);
    pLabel->setText(sText);
    // An untranslated token comes back from `Translate` unchanged, so equal strings mean that
    // there is no text and the label hides instead of showing a raw token.
    pLabel->setVisible(!sToken.isEmpty() && sText != sToken);
}

CQVRWizardPage::CQVRWizardPage(Description_t description, CQVRWizard* pWizard)
    : m_description(std::move(description)) {
    // From here on only `m_description` may be read, as the parameter has been moved from. The
    // page starts without a parent; `pWizard` serves only as the receiver of the clicks.
    auto* pLeftColumn = new QVBoxLayout;
    pLeftColumn->addStretch();
    pLeftColumn->addWidget(MakeImageLabel("LeftIcon", m_description.sLeftImage, this));
    pLeftColumn->addStretch();

    auto* pRightColumn = new QVBoxLayout;
    pRightColumn->addStretch();
    auto* pProgress = new QLabel(this);
    pProgress->setObjectName(QStringLiteral("ProgressLabel"));
    // Made for pages that are not busy too, so that `IsBusyAnimationRunning` can use the pointer
    // on every page; there the label merely stays hidden.
    m_pLoading = new QMovie(QStringLiteral("icons:icon_loading.gif"), {}, this);
    m_pLoading->setCacheMode(QMovie::CacheAll);
    pProgress->setMovie(m_pLoading);
    pProgress->setVisible(m_description.bBusy);
    pRightColumn->addWidget(pProgress);

    QLabel* pHeader = AddTextLabel("ContentHeader", m_description.sHeaderToken);
    // The result becomes a dynamic property that a style sheet can select on; `None` sets neither.
    if (m_description.eHeaderResult == EHeaderResult::Success)
        pHeader->setProperty("Success", true);
    else if (m_description.eHeaderResult == EHeaderResult::Failure)
        pHeader->setProperty("Fail", true);
    pRightColumn->addWidget(pHeader);
    if (!m_description.sContentImage.isEmpty())
        pRightColumn->addWidget(MakeImageLabel("ContentIcon", m_description.sContentImage, this));
    pRightColumn->addWidget(AddTextLabel("ContentText", m_description.sUpperTextToken));
    pRightColumn->addWidget(AddTextLabel("MoreContentText", m_description.sLowerTextToken));
    pRightColumn->addStretch();

    auto* pRow = new QHBoxLayout;
    pRow->addLayout(pLeftColumn);
    pRow->addLayout(pRightColumn, 1);

    auto* pButtonRow = new QWidget(this);
    pButtonRow->setObjectName(QStringLiteral("ButtonRow"));
    auto* pButtons = new QHBoxLayout(pButtonRow);
    pButtons->addStretch();
    const auto addButton = [&](const char* pchName, const QString& sToken, const QString& sAction,
                               void (CQVRWizard::*onClicked)()) {
        auto* pButton =
            new QPushButton(sToken.isEmpty() ? QString() : Translate(sToken), pButtonRow);
        pButton->setObjectName(QString::fromLatin1(pchName));
        // The action decides whether the button shows, not the token: a token without an action
        // stays hidden, while an action without a token gives a button with no text. Unlike a
        // label, a button shows an untranslated token as it is.
        pButton->setVisible(!sAction.isEmpty());
        connect(pButton, &QPushButton::clicked, pWizard, onClicked);
        pButtons->addWidget(pButton);
    };
    addButton("LeftButton", m_description.sLeftButtonToken, m_description.sLeftButtonAction,
              &CQVRWizard::OnLeftButtonClicked);
    addButton("RightButton", m_description.sRightButtonToken, m_description.sRightButtonAction,
              &CQVRWizard::OnRightButtonClicked);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pRow);
    pLayout->addWidget(pButtonRow);
}

QLabel* CQVRWizardPage::AddTextLabel(const char* pchObjectName, const QString& sToken) {
    auto* pLabel = new QLabel(this);
    pLabel->setObjectName(QString::fromLatin1(pchObjectName));
    pLabel->setWordWrap(true);
    SetLabelToken(pLabel, sToken);
    return pLabel;
}

void CQVRWizardPage::StartBusyAnimation() {
    // The movie's label is hidden on a page that is not busy, so running it there would be wasted
    // work.
    if (m_description.bBusy)
        m_pLoading->start();
}

void CQVRWizardPage::StopBusyAnimation() {
    if (m_description.bBusy)
        m_pLoading->stop();
}

bool CQVRWizardPage::IsBusyAnimationRunning() const {
    return m_pLoading->state() == QMovie::Running;
}
