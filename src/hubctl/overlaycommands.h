#pragma once

#include "hubctl/options.h"

Outcome ListOverlays(const Options_t& options);
Outcome ToggleOverlayFlag(const Options_t& options);
Outcome ShowDashboard(const Options_t& options);

/// Stays for ten seconds, since a notification goes with its process.
Outcome ShowNotification(const Options_t& options);

Outcome WaitForDashboardProcess(const Options_t& options);

/// Dialogs from two threads at once, and then one that closes by itself.
Outcome TestMessageOverlay(const Options_t& options);
Outcome TestDisableDashboard(const Options_t& options);
