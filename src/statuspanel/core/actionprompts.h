#pragma once

#include <QString>

// How the feature actions ask and tell the user: one message box, with the information icon.

/// A text of the controller, by its token.
QString TranslateControllerText(const char* pchToken);

/// Asks; true only for the first button ("MessageBox_Yes"). Escape and closing the box are no.
bool AskWithInformationBox(const char* pchTitle, const QString& sText);

/// Tells, with the one button "MessageBox_Continue".
void TellWithInformationBox(const char* pchTitle, const QString& sText);
