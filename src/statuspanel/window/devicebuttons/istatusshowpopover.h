#pragma once

class CQLumetraStatusButton;

/// Shows the popover that explains a device button's state; the status window is one.
class IStatusShowPopover {
public:
    virtual void ShowPopover(CQLumetraStatusButton* pButton) = 0;

protected:
    ~IStatusShowPopover() = default;
};
