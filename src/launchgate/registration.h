#pragma once

/// Whether the installation that this program lies in is the one that applications find.
bool IsThisRuntimeRegistered();

/// Makes it so. False when the path registry cannot be saved.
bool ResetRuntimeToThisInstall();

/// Has the desktop open "lumetra://" links with this installation's handler.
void RegisterUrlProtocol();
