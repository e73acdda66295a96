#pragma once

#include <QLabel>

/// A window's title, a class of its own for the style sheet.
class CQVRWindowTitleLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};
