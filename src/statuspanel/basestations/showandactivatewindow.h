#pragma once

class QWidget;

/// Shows the window, raises it above its siblings and gives it the keyboard focus.
void ShowAndActivateWindow(QWidget* pWindow);
