/*
 * Puts the information-icon message box behind one question and one notice for the feature
 * actions. Titles and button labels are tokens, looked up in the controller's translation context,
 * while the body text must arrive already translated.
 */
#include "statuspanel/core/actionprompts.h"

#include "statuspanel/kit/vrmessagebox.h"

#include <QCoreApplication>

namespace {

constexpr const char* k_pchInformationIcon = "icons:messagebox_information.png";

} // namespace

QString TranslateControllerText(const char* pchToken) {
    return QCoreApplication::translate("CQStatusPanelController", pchToken);
}

// The box reports how it was ended, and comparing that with the first button turns every other
// outcome into a no.
bool AskWithInformationBox(const char* pchTitle, const QString& sText) {
    return CQVRMessageBox::Show(nullptr, TranslateControllerText(pchTitle),
                                QString::fromLatin1(k_pchInformationIcon), sText,
                                TranslateControllerText("MessageBox_Yes"), true,
                                TranslateControllerText("MessageBox_Cancel")) ==
           CQVRMessageBox::k_nFirstButton;
}

void TellWithInformationBox(const char* pchTitle, const QString& sText) {
    CQVRMessageBox::Show(nullptr, TranslateControllerText(pchTitle),
                         QString::fromLatin1(k_pchInformationIcon), sText, {}, false,
                         TranslateControllerText("MessageBox_Continue"));
}
