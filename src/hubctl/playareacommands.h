/*
 * Declares commands that recenter, reset, test or print the play area, as the options ask.
 */
#pragma once

#include "hubctl/options.h"

Outcome Recenter(const Options_t& options);
Outcome ResetRoomHeight(const Options_t& options);

/// A rectangle around the headset.
Outcome ResetRoomSetup(const Options_t& options);
Outcome TestChaperoneSetup(const Options_t& options);
Outcome PrintPlayAreaExport(const Options_t& options);
