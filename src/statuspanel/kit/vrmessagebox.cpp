/*
 * Builds a message box on the stack, runs it in a nested event loop and hands back the result
 * code. The buttons' slots end that loop through done(), whose argument becomes the return value
 * of Show. A single callback, shared by the boxes of the whole process, runs after the loop ends
 * and before Show returns.
 */
#include "statuspanel/kit/vrmessagebox.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/messageboxlabel.h"
#include "statuspanel/kit/messageboxpushbutton.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPixmap>

namespace {

constexpr int k_nWidth = 400;
constexpr int k_nMinimumHeight = 200;

// The function-local static is built on first use, and the reference lets one accessor serve both
// for setting and for calling.
std::function<void()>& ShownCallback() {
    static std::function<void()> s_shown;
    return s_shown;
}

QString WithLinkColor(QString sMessage, const QColor& color) {
    // An invalid colour counts as black, 0 for each part. With the colour 16, 32, 48,
    // "rgb(%r,%g,%b)" becomes "rgb(16,32,48)".
    const bool bValid = color.isValid();
    sMessage.replace(QLatin1String("%r"), QString::number(bValid ? color.red() : 0));
    sMessage.replace(QLatin1String("%g"), QString::number(bValid ? color.green() : 0));
    sMessage.replace(QLatin1String("%b"), QString::number(bValid ? color.blue() : 0));
    return sMessage;
}

} // namespace

CQVRMessageBox::CQVRMessageBox(QWidget* pParent) : CQVRWindow(pParent) {}

void CQVRMessageBox::SetShownCallback(std::function<void()> shown) {
    ShownCallback() = std::move(shown);
}

int CQVRMessageBox::Show(QWidget* pParent, const QString& sTitle, const QString& sIconPath,
                         const QString& sMessage, const QString& sFirstButton,
                         bool bFirstButtonOnLeft, const QString& sSecondButton) {
    // The widgets made below are children of the box or its content widget, so they go when it
    // leaves scope.
    CQVRMessageBox box(pParent);
    box.setFixedWidth(ScaledPixels(k_nWidth));
    box.setMinimumHeight(ScaledPixels(k_nMinimumHeight));
    // There is always a compositing manager on the desktops that this runs on.
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.SetTitle(sTitle);
    box.SetCloseButtonVisible(false);

    QLabel* pIcon = MakeImageLabel("Icon", sIconPath, box.ContentWidget());
    auto* pIconColumn = new QVBoxLayout;
    pIconColumn->addWidget(pIcon);
    pIconColumn->addStretch();

    auto* pMessage = new CQMessageBoxLabel(box.ContentWidget());
    pMessage->setObjectName(QStringLiteral("Message"));
    pMessage->setWordWrap(true);
    pMessage->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The style sheet sets the link colour as the label is polished.
    pMessage->ensurePolished();
    // The colour is written into the text here, so a later change of style sheet does not reach
    // links coloured this way.
    pMessage->setText(WithLinkColor(sMessage, pMessage->GetLinkColor()));

    auto* pRow = new QHBoxLayout;
    pRow->addLayout(pIconColumn);
    // The stretch of 1 gives the message the width that the icon leaves.
    pRow->addWidget(pMessage, 1);

    auto* pButton0 = new CQMessageBoxPushButton(sFirstButton, box.ContentWidget());
    pButton0->setObjectName(QStringLiteral("Button0"));
    pButton0->setVisible(!sFirstButton.isEmpty());
    connect(pButton0, &QPushButton::clicked, &box, &CQVRMessageBox::OnButton0Clicked);
    auto* pButton1 = new CQMessageBoxPushButton(sSecondButton, box.ContentWidget());
    pButton1->setObjectName(QStringLiteral("Button1"));
    pButton1->setDefault(true);
    pButton1->setVisible(!sSecondButton.isEmpty());
    connect(pButton1, &QPushButton::clicked, &box, &CQVRMessageBox::OnButton1Clicked);

    auto* pButtonRow = new QHBoxLayout;
    // The stretch decides the place: either the first button sits at the left edge and the second
    // at the right, or both stand together at the right.
    if (bFirstButtonOnLeft) {
        pButtonRow->addWidget(pButton0);
        pButtonRow->addStretch();
    } else {
        pButtonRow->addStretch();
        pButtonRow->addWidget(pButton0);
    }
    pButtonRow->addWidget(pButton1);

    auto* pContent = new QVBoxLayout(box.ContentWidget());
    pContent->addLayout(pRow);
    pContent->addLayout(pButtonRow);

    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    box.raise();
    box.activateWindow();
    // Blocks until a button or a rejection ends the box, while events go on being handled.
    const int nResult = box.exec();
    // Calling an empty std::function throws, so a callback that was not set is skipped.
    if (ShownCallback())
        ShownCallback()();
    return nResult;
}

void CQVRMessageBox::OnButton0Clicked() {
    // The codes 100 and 101 stay clear of QDialog's own Rejected and Accepted, 0 and 1.
    done(k_nFirstButton);
}

void CQVRMessageBox::OnButton1Clicked() {
    done(k_nSecondButton);
}
