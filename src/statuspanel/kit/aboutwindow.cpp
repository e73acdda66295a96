/*
 * Builds the about window once, in its constructor: image, build date, version and an OK button
 * that closes it. The version and build number are read at that moment and not refreshed.
 */
#include "statuspanel/kit/aboutwindow.h"

#include "statuspanel/kit/appearance.h"
#include "vrcore/version.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int k_nMinimumHeight = 200;
} // namespace

QString CQAboutWindow::BuiltText(int64_t nBuild) {
    // Without this case a build number of 0 would show as a date around the start of 1970.
    if (nBuild == 0)
        return QStringLiteral(" ");
    // The argument goes in only after the date is formatted, so its letters cannot be taken for
    // format letters such as "d" or "M".
    const QString sDate = QDateTime::fromSecsSinceEpoch(nBuild)
                              .toLocalTime()
                              .toString(tr("About_DateString"))
                              .replace(QLatin1String("%1"), tr("About_DateString_Argument"));
    return tr("About_BuiltPrefix").replace(QLatin1String("%1"), sDate);
}

CQAboutWindow::CQAboutWindow(QWidget* pParent) : CQVRWindow(pParent) {
    SetTitle(tr("About_Title"));
    SetTitleBarVisible(false);
    ensurePolished();

    std::string sVersion;
    int32_t nBuild = 0;
    GetRuntimeVersionWithBuild(sVersion, &nBuild);

    QLabel* pImage =
        MakeImageLabel("Image", QStringLiteral("icons:about_lumetra.png"), ContentWidget());

    auto* pBuilt = new QLabel(BuiltText(nBuild), ContentWidget());
    pBuilt->setObjectName(QStringLiteral("BuiltLabel"));
    pBuilt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* pVersion = new QLabel(
        tr("About_VersionPrefix").replace(QLatin1String("%1"), QString::fromStdString(sVersion)),
        ContentWidget());
    pVersion->setObjectName(QStringLiteral("VersionLabel"));
    pVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* pOk = new QPushButton(tr("MessageBox_OK"), ContentWidget());
    pOk->setObjectName(QStringLiteral("OKButton"));
    connect(pOk, &QPushButton::clicked, this, &QWidget::close);
    // The stretch comes first and takes the free width, which pushes the button to the right end.
    auto* pButtonRow = new QHBoxLayout;
    pButtonRow->addStretch();
    pButtonRow->addWidget(pOk);

    auto* pLayout = new QVBoxLayout(ContentWidget());
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pImage);
    // Spare height gathers here, so the image stays at the top and the texts and the button at the
    // bottom.
    pLayout->addStretch();
    pLayout->addWidget(pBuilt);
    pLayout->addWidget(pVersion);
    pLayout->addLayout(pButtonRow);
    setMinimumHeight(k_nMinimumHeight);
}
