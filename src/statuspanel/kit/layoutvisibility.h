#pragma once

class QLayout;

/// Shows or hides every widget of the layout and of the layouts nested in it; a null or empty
/// layout changes nothing.
void SetLayoutWidgetsVisible(QLayout* pLayout, bool bVisible);
