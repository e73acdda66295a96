#pragma once

// The service itself, as the supervisor starts it: arguments runtime root, store path, then the
// flags "/Debug" and "/Crash". A stop request arrives as SIGTERM.

/// Returns once the service has stopped. False when this process is not the service's own, which
/// the supervisor did not start.
bool ServiceMain(int argc, char** argv);
