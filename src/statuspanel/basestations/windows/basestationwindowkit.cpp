#include "statuspanel/basestations/windows/basestationwindowkit.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/kit/vrwindow.h"

#include <QCoreApplication>
#include <QPixmap>

namespace {

constexpr double k_flIdentifySeconds = 10.0;

} // namespace

uintptr_t NewBaseStationRequestContext() {
    // Never 0, which the controller's own requests carry.
    static uintptr_t s_hLast = 0;
    return ++s_hLast;
}

void SetUpBaseStationWindow(CQVRWindow* pWindow, const QString& sTitle, QSize minimumSize,
                            bool bDeleteOnClose) {
    pWindow->SetTitle(sTitle);
    pWindow->setAttribute(Qt::WA_DeleteOnClose, bDeleteOnClose);
    pWindow->setModal(true);
    pWindow->SetCloseButtonVisible(false);
    pWindow->SetEscapeClosesWindow(false);
    pWindow->setMinimumSize(ScaledPixels(minimumSize.width()), ScaledPixels(minimumSize.height()));
}

QPixmap LoadBaseStationPixmap(const char* pchPath) {
    return ScalePixmapForDpi(QPixmap(QString::fromLatin1(pchPath)), 1.0);
}

void ShowBaseStationWarning(const QString& sTitle, const QString& sText) {
    CQVRMessageBox::Show(nullptr, sTitle, QStringLiteral("icons:messagebox_warning.png"), sText, {},
                         false, QCoreApplication::translate("CQVRMessageBox", "MessageBox_OK"));
}

void ShowBaseStationInformation(const QString& sTitle, const QString& sText) {
    CQVRMessageBox::Show(nullptr, sTitle, QStringLiteral("icons:messagebox_information.png"), sText,
                         {}, false, QCoreApplication::translate("CQVRMessageBox", "MessageBox_OK"));
}

bool AskBaseStationQuestion(const QString& sTitle, const QString& sText,
                            const QString& sFirstButton, const QString& sSecondButton) {
    return CQVRMessageBox::Show(nullptr, sTitle, QStringLiteral("icons:messagebox_warning.png"),
                                sText, sFirstButton, true,
                                sSecondButton) == CQVRMessageBox::k_nFirstButton;
}

IdentifyBlink_t::ETick IdentifyBlink_t::Tick(double flNow) {
    if (flNow - flStart >= k_flIdentifySeconds && flAnswer != 0) {
        *this = {};
        return Tick_Over;
    }
    ++nBlinkCount;
    return nBlinkCount % 2 == 1 ? Tick_ShowHover : Tick_ShowNormal;
}
