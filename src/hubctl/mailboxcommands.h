#pragma once

#include "hubctl/options.h"

// Messages to the mailboxes of the compositor and the dashboard. On the command line a message is
// written "type?name=value&name=value".

Outcome SendCompositorCommand(const Options_t& options);
Outcome DockOverlay(const Options_t& options);
Outcome ToggleTheaterStereo(const Options_t& options);

/// Connects by itself.
void SendVsyncToPhotonsOffset(std::optional<double> flMilliseconds);

/// Turns the two uses that --mailboxcmd had into the options that replaced them.
/// False, with the error printed, for a command that has no newer form.
bool TranslateRetiredMailboxCommand(const std::string& sMailbox, const std::string& sMessage,
                                    Options_t& options);
