#pragma once

#include "statuspanel/kit/windowtitledivider.h"

/// Two lines across a window between two sections, one row apart, in the colours that the style
/// sheet gives as `upper_line_color` and `lower_line_color`; a class of its own for the style
/// sheet, whose colours are in place once it is made.
class CQDiagnosticsHorizontalDivider : public CQWindowTitleDivider {
    Q_OBJECT
public:
    explicit CQDiagnosticsHorizontalDivider(QWidget* pParent = nullptr);
};
