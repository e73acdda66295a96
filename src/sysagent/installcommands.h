#pragma once

// The command-line operations of the service's program. Each returns the exit code: 0, or 1
// after any failure (which the event log names).

int InstallCommand(int argc, char** argv);
int UpdateCommand(int argc, char** argv);
int UninstallCommand();
