#pragma once

// What the base-station window tests look at in a window: its picture and its texts.

#include "support/gpu/picture.h"

#include <string>

class QWidget;

/// The window as it is drawn, kept as build/screenshots/NAME.png.
support::Picture_t Screenshot(QWidget* pWindow, const std::string& sName);

/// How many pixels are near the colour.
size_t CountPixels(const support::Picture_t& picture, support::Rgba_t colour);

/// Every text that a visible label or button shows is a translated one, not a token.
void ExpectNoTokenShown(QWidget* pWindow);
