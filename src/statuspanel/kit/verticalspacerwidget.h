#pragma once

#include <QWidget>

/// A fixed height of pixels times the screen's scale, truncated.
class CQVerticalSpacerWidget : public QWidget {
    Q_OBJECT
public:
    explicit CQVerticalSpacerWidget(int nPixels, QWidget* pParent = nullptr);
};
