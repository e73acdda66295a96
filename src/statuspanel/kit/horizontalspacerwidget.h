#pragma once

#include <QWidget>

/// A fixed width of pixels times the screen's scale, truncated.
class CQHorizontalSpacerWidget : public QWidget {
    Q_OBJECT
public:
    explicit CQHorizontalSpacerWidget(int nPixels, QWidget* pParent = nullptr);
};
