#pragma once

#include <QLabel>

/// A section header of the diagnostics and base-station windows; its look is the style sheet's.
/// Links in it open in the desktop's browser.
class CQDiagnosticsHeaderLabel : public QLabel {
    Q_OBJECT
public:
    explicit CQDiagnosticsHeaderLabel(QWidget* pParent = nullptr);
};
