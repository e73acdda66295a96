/*
 * Filters the box's own events, with the focus policy serving as the state: StrongFocus while it
 * lacks focus, WheelFocus once it has it.
 */
#include "statuspanel/kit/vrcombobox.h"

#include "statuspanel/kit/vrcomboboxdelegate.h"

#include <QEvent>

CQVRComboBox::CQVRComboBox(QWidget* pParent) : QComboBox(pParent) {
    installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setItemDelegate(new QVRComboBoxDelegate(this));
}

bool CQVRComboBox::eventFilter(QObject* pObject, QEvent* pEvent) {
    if (pObject == this) {
        switch (pEvent->type()) {
        case QEvent::Wheel:
            // With StrongFocus a wheel turn does not give the box focus; returning true also keeps
            // QComboBox from changing the selection.
            if (focusPolicy() == Qt::StrongFocus) {
                // Left to the view around the box, which scrolls.
                pEvent->ignore();
                return true;
            }
            break;
        case QEvent::FocusIn:
            setFocusPolicy(Qt::WheelFocus);
            break;
        case QEvent::FocusOut:
            setFocusPolicy(Qt::StrongFocus);
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(pObject, pEvent);
}
