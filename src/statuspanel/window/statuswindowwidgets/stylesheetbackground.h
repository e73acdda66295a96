#pragma once

class QWidget;

/// The paintEvent body of the app's own frameless widgets: the style draws the style sheet's
/// background and then its window frame, which plain QWidget subclasses otherwise skip.
void PaintStyleSheetBackground(QWidget* pWidget);
