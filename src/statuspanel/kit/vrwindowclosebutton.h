#pragma once

#include <QPushButton>

/// A window's close button. Style-sheet rules pick larger images by `highDPI`.
class CQVRWindowCloseButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)
public:
    using QPushButton::QPushButton;

    bool IsHighDpi() const;
};
