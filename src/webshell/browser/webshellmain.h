#pragma once

/// The browser process of the web helper, from the single-instance lock to "Clean Exit": 0 when
/// it ran and quit, or when another browser process of this system holds the lock; 1 when it
/// could not connect or start.
int WebShellMain(int argc, char** argv);
