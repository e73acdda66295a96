/*
 * Joins a key and a suffix into a token and asks the translator for its text, with the token
 * itself standing in for a missing one.
 */
#include "statuspanel/window/statusalert/statusalerttexts.h"

#include <QCoreApplication>

namespace {

/// The token itself where the translator has no text.
QString Translate(const QString& sKey, const char* pchSuffix) {
    const QByteArray token = (sKey + pchSuffix).toUtf8();
    const QString sText = QCoreApplication::translate(k_pchStatusAlertContext, token.constData());
    return sText.isEmpty() ? QString::fromUtf8(token) : sText;
}

// Relies on Translate handing back the token when there is no text, so an empty translation, or
// one equal to its token, counts as missing.
bool IsTranslated(const QString& sKey, const char* pchSuffix) {
    return Translate(sKey, pchSuffix) != sKey + pchSuffix;
}

} // namespace

StatusAlertTexts_t LookUpStatusAlertTexts(const StatusAlertKeys_t& keys) {
    StatusAlertTexts_t texts{
        .sHeader = Translate(keys.sHeader, "_Header"),
        .sDescription = Translate(keys.sDescription, "_Description"),
        .action = {Translate(keys.sAction, "_Action"), Translate(keys.sAction, "_ActionURL")}};
    // Both halves are required, so a first action cannot show a raw token as its text or link. The
    // plain action has no such test.
    if (IsTranslated(keys.sAction, "_FirstAction") &&
        IsTranslated(keys.sAction, "_FirstActionURL")) {
        texts.firstAction = StatusAlertTexts_t::Link_t{Translate(keys.sAction, "_FirstAction"),
                                                       Translate(keys.sAction, "_FirstActionURL")};
    }
    return texts;
}

bool HasStatusAlertHeaderText(const QString& sKey) {
    return IsTranslated(sKey, "_Header");
}
