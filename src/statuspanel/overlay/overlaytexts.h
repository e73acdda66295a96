#pragma once

#include <QString>

/// What the user reads for a text token of the status app's overlays: its text from the
/// application's installed translator, or the token itself where it has none.
QString OverlayText(const char* pchToken);
