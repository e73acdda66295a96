#pragma once

#include "statuspanel/window/statuswindowwidgets/popovertexts.h"

#include <QWidget>

class QMenu;

/// What the status popover asks of a device status button, which implements it beside being a
/// widget of the status window.
class IStatusPopoverButton {
public:
    virtual PopoverSubject_t GetPopoverSubject() const = 0;
    /// The button's own context menu, which the caller runs; the button keeps it.
    virtual QMenu* BuildContextMenu() = 0;

protected:
    ~IStatusPopoverButton() = default;
};

/// The button of a widget, when it is one.
inline IStatusPopoverButton* AsPopoverButton(QWidget* pWidget) {
    return dynamic_cast<IStatusPopoverButton*>(pWidget);
}
