#pragma once

#include <QFrame>

/// A line across a window between two sections, coloured by the style sheet.
class CQDiagnosticsHorizontalDivider : public QFrame {
    Q_OBJECT
public:
    explicit CQDiagnosticsHorizontalDivider(QWidget* pParent = nullptr);
};
