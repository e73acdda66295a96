#pragma once

#include <QLabel>

/// The explaining text under a choice or beside a legend's picture; its look is the style
/// sheet's. Links in it open in the desktop's browser.
class CQDiagnosticsExplanationLabel : public QLabel {
    Q_OBJECT
public:
    explicit CQDiagnosticsExplanationLabel(QWidget* pParent = nullptr);
};
