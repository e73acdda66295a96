#pragma once

#include <QString>

/// How the overlays of the status app turn a text token into what the user reads. Until the
/// application installs its translator, a token reads as itself.
using OverlayTranslator_t = QString (*)(const char* pchToken);

void SetOverlayTranslator(OverlayTranslator_t pfnTranslate);
QString OverlayText(const char* pchToken);
