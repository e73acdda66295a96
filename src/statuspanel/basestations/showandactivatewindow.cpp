/*
 * Brings a window to the front; the pointer must not be null.
 */
#include "statuspanel/basestations/showandactivatewindow.h"

#include <QWidget>

void ShowAndActivateWindow(QWidget* pWindow) {
    pWindow->show();
    pWindow->raise();
    pWindow->activateWindow();
}
