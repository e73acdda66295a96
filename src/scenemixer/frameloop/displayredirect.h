#pragma once

#include "scenemixer/context/outputcontrols.h"
#include "scenemixer/passes/passtypes.h"

// What a display redirect, such as a wireless link, asks of the mura correction.

/// Turns it off if a redirect's driver applies it itself.
void LeaveMuraCorrectionToDisplayRedirect(OutputControls_t& controls);

/// Not enabled unless the first redirect gives all eight edges.
MuraFeather_t GetMuraFeather();
