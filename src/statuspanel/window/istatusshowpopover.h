#pragma once

class QWidget;

/// What a device status button asks of the window that holds it when the pointer enters or
/// leaves it.
class IStatusShowPopover {
public:
    virtual void ShowPopover(QWidget* pButton) = 0;
    virtual void HidePopover() = 0;

protected:
    ~IStatusShowPopover() = default;
};
