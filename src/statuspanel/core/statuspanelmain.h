#pragma once

#include <string>
#include <vector>

/// The status app's body, from the application object to the end of its event loop. The
/// arguments come without the program's name. Exit codes: 0, -1 when the path registry or the log
/// could not be set up, -101 when "-resetsystem" was confirmed and done.
int StatusPanelMain(int& argc, char** argv);

/// A second start: hands the command line to the running instance. Always -99.
int ForwardToRunningInstance(const std::vector<std::string>& arguments);

/// Whether an OpenGL library can be loaded.
bool HasOpenGLLibrary();
