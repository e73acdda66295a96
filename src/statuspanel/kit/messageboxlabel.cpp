/*
 * Makes clicked links open through QDesktopServices instead of emitting linkActivated.
 */
#include "statuspanel/kit/messageboxlabel.h"

CQMessageBoxLabel::CQMessageBoxLabel(QWidget* pParent) : QLabel(pParent) {
    setOpenExternalLinks(true);
}
