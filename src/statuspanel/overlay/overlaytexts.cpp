/*
 * Looks tokens up under one fixed translation context.
 */
#include "statuspanel/overlay/overlaytexts.h"

#include <QCoreApplication>

QString OverlayText(const char* pchToken) {
    return QCoreApplication::translate("CQStatusPanelHeadsetWarning", pchToken);
}
