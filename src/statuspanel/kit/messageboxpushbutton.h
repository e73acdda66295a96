#pragma once

#include <QPushButton>

/// A message box's answer button, a class of its own for the style sheet.
class CQMessageBoxPushButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};
