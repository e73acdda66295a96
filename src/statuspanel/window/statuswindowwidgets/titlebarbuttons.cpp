/*
 * Gives the title-bar buttons their scale test, the menu button its text and the pin button its
 * toggle. The pin keeps no state: a click only writes the setting, and externalUpdate must be
 * called for the look to follow, through pinnedChanged and updateStyle.
 */
#include "statuspanel/window/statuswindowwidgets/titlebarbuttons.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <QStyle>

namespace {

constexpr const char* k_pchSection = "userinterface";
constexpr const char* k_pchAlwaysOnTop = "StatusAlwaysOnTop";

} // namespace

bool CQLumetraStatusMenuButton::IsHighDpi() {
    // A scale of exactly 1.0 does not count as high, 1.25 does.
    return GetDpiScale() > 1.0;
}

void UpdateStatusMenuButtonText(QPushButton* pButton) {
    pButton->ensurePolished();
    QString sBranch;
    QString sTitle;
    bool bVersionError = false;
    uint32_t unAppId = 0;
    const QString sText = CQVRController::Instance()->BuildStatusMenuButtonText(
        &sBranch, &sTitle, &bVersionError, &unAppId);
    LogInfo("[System] Runtime: %d %u %s %s\n", bVersionError ? 1 : 0, unAppId,
            sBranch.toLatin1().constData(), sTitle.toLatin1().constData());
    pButton->setText(sText);
    pButton->adjustSize();
}

CQLumetraStatusPinButton::CQLumetraStatusPinButton(QWidget* pParent) : QPushButton(pParent) {
    connect(this, &QPushButton::clicked, this, &CQLumetraStatusPinButton::onClicked);
    connect(this, &CQLumetraStatusPinButton::pinnedChanged, this,
            &CQLumetraStatusPinButton::updateStyle);
}

bool CQLumetraStatusPinButton::IsPinned() {
    vr::IVRSettings* pSettings = vr::VRSettings();
    return pSettings && pSettings->GetBool(k_pchSection, k_pchAlwaysOnTop);
}

void CQLumetraStatusPinButton::onClicked() {
    // Without the settings interface a click does nothing.
    if (vr::IVRSettings* pSettings = vr::VRSettings())
        pSettings->SetBool(k_pchSection, k_pchAlwaysOnTop, !IsPinned());
}

void CQLumetraStatusPinButton::externalUpdate() {
    emit pinnedChanged();
}

void CQLumetraStatusPinButton::updateStyle() {
    // Style sheet rules on `pinned` are matched when the widget is polished, so a repaint alone
    // would keep the old look.
    style()->unpolish(this);
    style()->polish(this);
    update();
}
